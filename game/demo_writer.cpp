#include "game/demo_writer.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "common/byte_coding.hpp"

namespace varlo {

namespace {

constexpr std::uint8_t demo_magic[] = {'V', 'D', 'E', 'M'};

Status write_u32(BufferedFileWriter& out, std::uint32_t value) {
    std::vector<std::uint8_t> bytes;
    append_u32(bytes, value);
    return out.write(bytes);
}

Status write_header(BufferedFileWriter& out, std::string_view version_text) {
    if (Status written = out.write(demo_magic); !written) return written;
    if (Status written = write_u32(out, demo_format); !written) return written;
    std::vector<std::uint8_t> length;
    append_u16(length, static_cast<std::uint16_t>(version_text.size()));
    if (Status written = out.write(length); !written) return written;
    return out.write(std::span(reinterpret_cast<const std::uint8_t*>(version_text.data()), version_text.size()));
}

}  // namespace

Result<DemoWriter> create_demo_writer(BufferedFileWriter out, std::string_view version_text) {
    if (version_text.size() > std::numeric_limits<std::uint16_t>::max()) {
        (void)out.close();
        return failure("version text too long");
    }
    if (Status written = write_header(out, version_text); !written) {
        (void)out.close();
        return failure(written.error());
    }
    return DemoWriter{std::move(out), std::nullopt, 0, 0};
}

void append_demo_record_head(std::vector<std::uint8_t>& out, std::uint64_t& last_time_us, std::uint8_t kind,
                             std::uint64_t time_us, std::size_t payload_size) {
    const std::uint64_t delta = time_us >= last_time_us ? time_us - last_time_us : 0;
    last_time_us = std::max(last_time_us, time_us);
    append_u8(out, kind);
    append_u32(out,
               static_cast<std::uint32_t>(std::min<std::uint64_t>(delta, std::numeric_limits<std::uint32_t>::max())));
    append_u32(out, static_cast<std::uint32_t>(payload_size));
}

std::vector<std::uint8_t> next_demo_snapshot_payload(std::optional<Snapshot>& baseline, std::uint64_t& last_full_us,
                                                     const Snapshot& snapshot, std::uint64_t time_us) {
    const std::uint64_t since_full = time_us >= last_full_us ? time_us - last_full_us : 0;
    const bool full = !baseline || since_full >= demo_full_snapshot_interval_us;
    std::vector<std::uint8_t> payload = write_snapshot(snapshot, full ? nullptr : &*baseline);
    if (full) last_full_us = time_us;
    baseline = snapshot;
    return payload;
}

Status write_demo_record(DemoWriter& writer, std::uint8_t kind, std::uint64_t time_us,
                         std::span<const std::uint8_t> payload) {
    if (payload.size() > max_demo_payload) return failure("record too long");
    std::vector<std::uint8_t> head;
    append_demo_record_head(head, writer.last_time_us, kind, time_us, payload.size());
    if (Status written = writer.out.write(head); !written) return written;
    return writer.out.write(payload);
}

Status write_demo_snapshot(DemoWriter& writer, const Snapshot& snapshot, std::uint64_t time_us) {
    const std::vector<std::uint8_t> payload =
        next_demo_snapshot_payload(writer.baseline, writer.last_full_us, snapshot, time_us);
    return write_demo_record(writer, DemoRecordKind::snapshot, time_us, payload);
}

Status finish_demo_writer(DemoWriter writer) {
    writer.baseline.reset();
    return writer.out.close();
}

}  // namespace varlo
