/*
 * Turns a start request into posix_spawn calls and keeps the child's id and our pipe ends.
 * Starting prepares streams and attributes through one running error value, spawns, then passes
 * the pipe ends to the returned ChildProcess. From there the caller moves data through the pipes
 * and collects the end by polling or waiting; both store the exit code, which kill also consults.
 * A descriptor of -1 stands for no pipe, a closed one or one handed over. start_unwatched_program
 * is a separate path that returns just an id and collects the end on its own thread.
 */
#include "platform/child_process.hpp"

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system_error_text.hpp"

extern char** environ;

namespace varlo {

namespace {

// The null-terminated array that the spawn calls expect. The pointers lead into the strings
// themselves, so `texts` must stay alive and unchanged for as long as the array is used.
std::vector<char*> pointers_of(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Resetting to -1 makes a second call harmless; without it a later close could hit an unrelated
// file that was given the same number.
void close_descriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// What posix_spawn needs, released whatever happens.
class SpawnSetup {
public:
    SpawnSetup() {
        actions_error_ = ::posix_spawn_file_actions_init(&actions_);
        attributes_error_ = ::posix_spawnattr_init(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (actions_error_ == 0) ::posix_spawn_file_actions_destroy(&actions_);
        if (attributes_error_ == 0) ::posix_spawnattr_destroy(&attributes_);
        for (int& fd : child_ends_) close_descriptor(fd);
        for (int& fd : parent_ends_) close_descriptor(fd);
    }
    // The first initialisation that failed, or 0. It seeds the error value that start carries
    // through its later steps.
    int error() const { return actions_error_ != 0 ? actions_error_ : attributes_error_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

    // The stream `target` of the child; for a pipe, our end (or -1).
    int stream(ChildStream choice, int target, int& error) {
        // An earlier error turns this call into a no-op, so the first failure is the one reported
        // and nothing more is opened.
        if (error != 0 || choice == ChildStream::inherit) return -1;
        const bool child_reads = target == STDIN_FILENO;
        if (choice == ChildStream::null) {
            error = ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", child_reads ? O_RDONLY : O_WRONLY, 0);
            return -1;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            error = errno;
            return -1;
        }
        const int child_end = child_reads ? ends[0] : ends[1];
        const int parent_end = child_reads ? ends[1] : ends[0];
        // Both ends are recorded before the next step can fail, so the destructor closes them on
        // every failing path.
        child_ends_.push_back(child_end);
        parent_ends_.push_back(parent_end);
        // The child's copy loses close-on-exec; ours keep it.
        error = ::posix_spawn_file_actions_adddup2(&actions_, child_end, target);
        return parent_end;
    }

    // After a successful start: the child holds its ends, we keep ours.
    void started() {
        // Our copies of the child's ends must go: while we held the write end of its output, our
        // reads would never see the end of the pipe.
        for (int& fd : child_ends_) close_descriptor(fd);
        // Forgets the numbers without closing them, since the ChildProcess owns these ends from
        // here on; otherwise the destructor would close them under it.
        parent_ends_.clear();
    }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    int actions_error_ = 0;
    int attributes_error_ = 0;
    std::vector<int> child_ends_;
    std::vector<int> parent_ends_;
};

// Reads once and returns what came, which may be less than `into` holds; 0 means that no writer is
// left, provided `into` is not empty. Only an interrupted read is repeated.
Result<std::size_t> read_pipe(int fd, std::span<std::uint8_t> into) {
    if (fd < 0) return failure(system_error_text(EBADF));
    for (;;) {
        const ssize_t got = ::read(fd, into.data(), into.size());
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return failure(system_error_text(errno));
    }
}

}  // namespace

std::vector<std::string> environment_with(std::span<const EnvironmentChange> changes) {
    auto changed = [&](std::string_view entry) {
        for (const EnvironmentChange& change : changes) {
            // The '=' must follow the name directly: a change of PATH matches "PATH=/bin" but not
            // "PATHS=/bin".
            if (entry.starts_with(change.name) && entry.size() > change.name.size() && entry[change.name.size()] == '=')
                return true;
        }
        return false;
    };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!changed(*entry)) entries.emplace_back(*entry);
    }
    // The last change of a name wins.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Changes A=1 and then A without a value add no entry: the first is overruled by the
        // second, and the second only removes. The inherited A was already left out above.
        bool later = false;
        for (std::size_t j = i + 1; j < changes.size(); ++j) later = later || changes[j].name == changes[i].name;
        if (!later && changes[i].value) entries.push_back(changes[i].name + "=" + *changes[i].value);
    }
    return entries;
}

Result<ChildProcess> ChildProcess::start(const ChildStart& start) {
    std::vector<std::string> argument_texts{start.program.string()};
    argument_texts.insert(argument_texts.end(), start.arguments.begin(), start.arguments.end());
    // argv points into argument_texts, which must not change again before the spawn.
    std::vector<char*> argv = pointers_of(argument_texts);
    std::vector<std::string> environment_texts;
    std::vector<char*> envp;
    if (start.environment) {
        environment_texts = *start.environment;
        envp = pointers_of(environment_texts);
    }

    // Every return below runs its destructor, which frees the spawn objects and, unless started()
    // was called, closes both ends of each pipe.
    SpawnSetup setup;
    int error = setup.error();
    Pipes pipes;
    pipes.input = setup.stream(start.input, STDIN_FILENO, error);
    pipes.output = setup.stream(start.output, STDOUT_FILENO, error);
    pipes.error = setup.stream(start.error, STDERR_FILENO, error);
    // A write to a child that ended must fail, not block or end us.
    if (error == 0 && pipes.input >= 0 && ::fcntl(pipes.input, F_SETFL, O_NONBLOCK) != 0) error = errno;
    // The child enters the folder itself, between fork and exec, so our own
    // working folder never changes under the other threads.
    if (error == 0 && !start.working_folder.empty())
        error = ::posix_spawn_file_actions_addchdir_np(setup.actions(), start.working_folder.c_str());
    // Ignoring SIGPIPE is ours: the child starts with the default, and with
    // no signal blocked whatever our threads block.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (start.group == ChildGroup::own_session) flags |= POSIX_SPAWN_SETSID;
    if (start.group == ChildGroup::own_process_group) flags |= POSIX_SPAWN_SETPGROUP;
    sigset_t defaults;
    sigset_t no_mask;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&no_mask);
    if (error == 0) error = ::posix_spawnattr_setsigdefault(setup.attributes(), &defaults);
    if (error == 0) error = ::posix_spawnattr_setsigmask(setup.attributes(), &no_mask);
    // Group 0 makes the child the leader of a new group whose id is its own process id.
    if (error == 0 && start.group == ChildGroup::own_process_group) error = ::posix_spawnattr_setpgroup(setup.attributes(), 0);
    // The attributes set above take effect only through these flags.
    if (error == 0) error = ::posix_spawnattr_setflags(setup.attributes(), flags);
    pid_t pid = 0;
    // glibc reports a failed exec (a missing program too) as the error of
    // the call itself.
    if (error == 0)
        error = ::posix_spawn(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(),
                              start.environment ? envp.data() : environ);
    // Nothing was started, and the pipe ends are still owned by setup, which closes them on the
    // way out.
    if (error != 0) return failure(system_error_text(error));
    setup.started();
    return ChildProcess(static_cast<std::uint32_t>(pid), pipes);
}

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program, std::span<const std::string> arguments,
                                         const std::filesystem::path& working_folder) {
    ChildStart start;
    start.program = program;
    start.arguments.assign(arguments.begin(), arguments.end());
    start.working_folder = working_folder;
    return ChildProcess::start(start);
}

Result<std::uint32_t> start_unwatched_program(std::string_view program, std::span<const std::string> arguments) {
    // The strings must be complete before their addresses are taken, because inserting more could
    // move them.
    std::vector<std::string> texts{std::string(program)};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    // It runs beside us for as long as it likes: it must not take lines
    // typed at our console.
    posix_spawn_file_actions_t actions;
    if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0)
        return failure(system_error_text(error));
    // Only standard input is replaced; output and error stay ours, and so does the environment.
    int error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // glibc reports a failed exec (a missing program too) as the error of
    // the call itself, so no child is left to tell us later.
    if (error == 0) error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return failure(system_error_text(error));
    // Waiting for exactly this child leaves every other child to whoever
    // watches it. A thread that cannot be made leaves one zombie until we
    // end; the program is running all the same.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return static_cast<std::uint32_t>(pid);
}

// The source is left without pipes, so its destructor cannot close descriptors that now belong to
// this object.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), pipes_(std::exchange(other.pipes_, Pipes{})),
      exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this == &other) return *this;
    // The pipes held so far are closed before their numbers are overwritten, or they would leak.
    // The child held so far is neither killed nor waited for.
    close_pipes();
    pid_ = std::exchange(other.pid_, 0);
    pipes_ = std::exchange(other.pipes_, Pipes{});
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
    return *this;
}

ChildProcess::~ChildProcess() { close_pipes(); }

void ChildProcess::close_pipes() {
    close_descriptor(pipes_.input);
    close_descriptor(pipes_.output);
    close_descriptor(pipes_.error);
}

// Exit code 3 gives 3 and an end by SIGKILL, signal 9, gives 137. The status must be that of a
// process that ended, not one that was stopped.
int exit_code_of_wait_status(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

Result<std::optional<int>> ChildProcess::poll_exit() {
    // The system hands out an end only once, so asking again after it was collected would fail;
    // the stored code answers instead.
    if (exit_code_) return exit_code_;
    int status = 0;
    const pid_t ended = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (ended < 0) return failure(system_error_text(errno));
    if (ended == 0) return std::optional<int>{};
    // Stops and continues are not ends; WNOHANG without WUNTRACED reports
    // only ends.
    exit_code_ = exit_code_of_wait_status(status);
    return exit_code_;
}

Result<int> ChildProcess::wait() {
    if (exit_code_) return *exit_code_;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(static_cast<pid_t>(pid_), &status, 0);
        if (ended >= 0) break;
        // A signal handled by this thread can interrupt the wait while the child still runs, so
        // that case waits again.
        if (errno != EINTR) return failure(system_error_text(errno));
    }
    exit_code_ = exit_code_of_wait_status(status);
    return *exit_code_;
}

// Only sends the signal: poll_exit or wait must still collect the end, and until then the child
// remains a zombie. A process that no longer exists counts as success.
Status ChildProcess::kill() {
    // Once its end was collected the id may be another process's.
    if (exit_code_) return {};
    if (::kill(static_cast<pid_t>(pid_), SIGKILL) != 0 && errno != ESRCH) return failure(system_error_text(errno));
    return {};
}

Result<std::size_t> ChildProcess::write_input(std::span<const std::uint8_t> bytes) {
    if (pipes_.input < 0) return failure(system_error_text(EBADF));
    for (;;) {
        const ssize_t written = ::write(pipes_.input, bytes.data(), bytes.size());
        if (written >= 0) return static_cast<std::size_t>(written);
        // A full pipe is no failure: 0 tells the caller to offer the same bytes again later.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::size_t{0};
        if (errno != EINTR) return failure(system_error_text(errno));
    }
}

void ChildProcess::close_input() { close_descriptor(pipes_.input); }

Result<std::size_t> ChildProcess::read_output(std::span<std::uint8_t> into) { return read_pipe(pipes_.output, into); }

Result<std::size_t> ChildProcess::read_error(std::span<std::uint8_t> into) { return read_pipe(pipes_.error, into); }

// The exchange leaves -1 behind, so close_pipes does not close what the reader now owns, and a
// later read_output fails with the text of EBADF.
PipeReadEnd ChildProcess::take_output() { return PipeReadEnd(std::exchange(pipes_.output, -1)); }

PipeReadEnd ChildProcess::take_error() { return PipeReadEnd(std::exchange(pipes_.error, -1)); }

PipeReadEnd::PipeReadEnd(PipeReadEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

PipeReadEnd& PipeReadEnd::operator=(PipeReadEnd&& other) noexcept {
    if (this != &other) {
        // The end held so far is closed first, since overwriting its number would leak it.
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

PipeReadEnd::~PipeReadEnd() { close(); }

Result<std::size_t> PipeReadEnd::read(std::span<std::uint8_t> into) { return read_pipe(fd_, into); }

void PipeReadEnd::close() { close_descriptor(fd_); }

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

Result<std::filesystem::path> running_program_path() {
    std::error_code error;
    // On Linux the link's text gains " (deleted)" once the running file was removed, so the path
    // need not name an existing file.
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return failure(error.message());
    return path;
}

}  // namespace varlo
