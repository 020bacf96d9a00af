/*
 * Parses the backend's release array straight into Release objects: the array reader asks a
 * callback for one record reader per element, and that reader writes its fields through pointers
 * into the vector's newest element.
 */
#include "varlo-launcher/backend/release_list.hpp"

#include <memory>
#include <utility>

#include "server/backend/strict_json_reader.hpp"

namespace varlo {
namespace {

using namespace strict_json;

std::unique_ptr<ValueReader> release_reader(Release* out) {
    return std::make_unique<RecordReader>(
        "struct Release", "struct Release with 3 elements",
        std::vector<Field>{string_field("version", &out->version), u64_field("bytes", &out->bytes),
                           string_field("sha256", &out->sha256)});
}

}  // namespace

Result<std::vector<Release>> read_release_list(std::string_view body) {
    std::vector<Release> list;
    Status read = read_strict_json(body, std::make_unique<ArrayReader>([&list] {
                                       // Growing the vector can move the earlier elements, so a
                                       // reader's pointers hold only until the next call; one
                                       // element must be read to its end before another begins.
                                       list.emplace_back();
                                       return release_reader(&list.back());
                                   }));
    if (!read) return failure(read.error());
    return list;
}

}  // namespace varlo
