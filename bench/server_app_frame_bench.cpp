// The server app's frame while a server runs, on a headless toolkit at
// 1000 x 680: the per-frame server work and the screen from the frame's
// start to its converted output. Once with a full 2000-line log scrolled
// to its end and nothing new (target: 1 ms of CPU), once with 10,000 lines
// waiting in the channel (target: 2 ms). The child is a process that reads
// its input, standing for the server; the lines are put into the channel
// as its readers would.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/child_process.hpp"
#include "ui/reveal.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/server_process/server_lines.hpp"
#include "varlo-launcher/server_process/server_screen.hpp"

namespace {

using namespace varlo;

class QuietHost : public ServerProcessHost {
public:
    std::optional<std::filesystem::path> server_program() override { return std::nullopt; }
    Status write_server_settings() override { return {}; }
    void server_state_changed(Instant) override {}
    bool is_secret_setting(std::string_view name) const override { return name == "sv_rankedkey"; }
};

const std::string sample_line = "client 3 joined: anna (not signed in) from 127.0.0.1:51234, 2 of 16 slots taken";

struct App {
    App() {
        ChildStart start;
        start.program = "/bin/cat";
        start.input = ChildStream::pipe;
        start.output = ChildStream::null;
        Result<ChildProcess> child = ChildProcess::start(start);
        if (!child) throw std::runtime_error(child.error());
        process.child.emplace(RunningServer{std::move(*child), Receiver<ServerOutput>(channel), Clock::now(),
                                            std::nullopt, std::nullopt, Instant{}, 0});
        for (int i = 0; i < 2000; ++i) push_log_line(process, sample_line + " #" + std::to_string(i));
        process.players = {"client 0: ann (not signed in)  ping 12", "client 1: bo (not signed in)  ping 30"};
        facts.version = "0.0.4-p17";
        facts.program_present = true;
        facts.listing = ListingShown::ready;
        facts.net_port = "27950";
        reveal.rate = 900.0f;
        reveal.lead = 0.15f;
        reveal.duration = 0.6f;
        reveal.start = Clock::now();
    }
    ~App() {
        process.child->process.close_input();
        (void)process.child->process.wait();
    }

    void frame() {
        // Polls stay out: the child is not the server and would not answer.
        const Instant now = process.child->last_poll;
        update_server_process(process, host, now);
        context.begin_frame({}, 1000, 680, 1.0f, 0.016f);
        benchmark::DoNotOptimize(server_screen(context, reveal, now, process, facts, prompt, [] {}));
        benchmark::DoNotOptimize(context.end_frame());
    }

    Channel<ServerOutput> channel;
    ServerProcess process;
    QuietHost host;
    ServerScreenFacts facts;
    ui::RevealState reveal;
    std::string prompt;
    ui::UiContext context = ui::UiContext::create();
};

void BM_ServerAppFrameFullLog(benchmark::State& state) {
    App app;
    for (int i = 0; i < 5; ++i) app.frame();
    for (auto _ : state) app.frame();
}
BENCHMARK(BM_ServerAppFrameFullLog)->Unit(benchmark::kMicrosecond);

void BM_ServerAppFrameTaking10000Lines(benchmark::State& state) {
    App app;
    for (int i = 0; i < 5; ++i) app.frame();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10'000; ++i) app.channel.send(ServerOutput(std::in_place_index<0>, sample_line));
        state.ResumeTiming();
        app.frame();
    }
}
BENCHMARK(BM_ServerAppFrameTaking10000Lines)->Unit(benchmark::kMicrosecond);

}  // namespace
