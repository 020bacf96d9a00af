/*
 * Answers each request for a demo listing by calling list_demos afresh, keeping no state in
 * between.
 */
#include "varlo/seams/client_play.hpp"

namespace varlo {

namespace {

class PlaceholderClientPlay final : public ClientPlay {
public:
    DemoListing new_demo_listing() override { return DemoListing{list_demos()}; }
};

}  // namespace

std::unique_ptr<ClientPlay> placeholder_client_play() { return std::make_unique<PlaceholderClientPlay>(); }

}  // namespace varlo
