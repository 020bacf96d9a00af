# The shader programs: HLSL in render/shaders/ is the only source. Each
# program's file holds its two entry points, NAME_vertex and NAME_pixel; the
# build compiles each to SPIR-V with glslang, turns that into GLSL 3.30 with
# spirv-cross, and compiles the GLSL texts into the target. A shader that
# does not translate fails the build; the .spv files stay in the build folder.
#
# --separate-shader-objects gives every varying a location: without it the
# stages match varyings by name, link without error and read garbage.
# --combined-samplers-inherit-bindings binds each texture-and-sampler pair at
# the texture's register.
find_program(VARLO_GLSLANG glslangValidator REQUIRED)
find_program(VARLO_SPIRV_CROSS spirv-cross REQUIRED)

function(varlo_shader_programs target)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  file(MAKE_DIRECTORY ${out_dir})
  set(glsl_files)
  foreach(program ${ARGN})
    set(hlsl ${CMAKE_CURRENT_SOURCE_DIR}/shaders/${program}.hlsl)
    foreach(stage vert frag)
      if(stage STREQUAL "vert")
        set(entry ${program}_vertex)
      else()
        set(entry ${program}_pixel)
      endif()
      set(spv ${out_dir}/${program}.${stage}.spv)
      set(glsl ${out_dir}/${program}.${stage}.glsl)
      add_custom_command(
        OUTPUT ${glsl}
        COMMAND ${VARLO_GLSLANG} -D -V -S ${stage} -e ${entry} -o ${spv} ${hlsl}
        COMMAND ${VARLO_SPIRV_CROSS} --version 330 --no-es --separate-shader-objects
                --combined-samplers-inherit-bindings --output ${glsl} ${spv}
        DEPENDS ${hlsl}
        COMMENT "Translating ${program}.hlsl (${entry})"
        VERBATIM)
      list(APPEND glsl_files ${glsl})
    endforeach()
  endforeach()
  string(JOIN "," program_list ${ARGN})
  set(embedded ${out_dir}/shader_sources.cpp)
  add_custom_command(
    OUTPUT ${embedded}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${embedded} -DPROGRAMS=${program_list} -DGLSL_DIR=${out_dir}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_shaders.cmake
    DEPENDS ${glsl_files} ${PROJECT_SOURCE_DIR}/cmake/embed_shaders.cmake
    COMMENT "Embedding the translated shaders"
    VERBATIM)
  target_sources(${target} PRIVATE ${embedded})
endfunction()
