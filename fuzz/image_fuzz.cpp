// Images from the player's files: the decoder must never crash, never
// allocate for a side above its cap, and always hand back the bytes it says.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "model/image.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const Result<DecodedImage> image = decode_image({data, size});
    if (!image) return 0;
    fuzz::check(image->width >= 1 && image->width <= max_image_side, "an image width outside 1 to the cap");
    fuzz::check(image->height >= 1 && image->height <= max_image_side, "an image height outside 1 to the cap");
    fuzz::check(image->rgba.size() == std::size_t{image->width} * 4 * image->height, "pixel bytes not 4 x w x h");
    return 0;
}
