# Links with LLVM's lld where it is installed: the test suites, benchmarks
# and programs are many large executables with debug information, and GNU
# ld took two and a half times lld's processor time for each (the client:
# 5.6 s against 2.2 s). The programs are the same; only the link is faster.
# VARLO_LINKER=default keeps the compiler's own linker.

set(VARLO_LINKER lld CACHE STRING "linker for executables: lld, or default for the compiler's own")
if(VARLO_LINKER STREQUAL "lld")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld varlo_links_with_lld)
  if(varlo_links_with_lld)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
