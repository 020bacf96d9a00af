#pragma once

// A UI texture with one holder: made through UiContext::add_owned_texture,
// which hands its image to the UI pass with the frame's texture changes,
// and freed with the changes of the frame after its holder lets go of it,
// wherever that happens (the context keeps the list of keys let go).
// Entry point: OwnedUiTexture.

#include <memory>
#include <vector>

#include "render/ui_pass.hpp"

namespace varlo::ui {

using ReleasedTextures = std::vector<UiTextureKey>;

class OwnedUiTexture {
public:
    OwnedUiTexture(UiTextureKey key, std::shared_ptr<ReleasedTextures> released)
        : key_(key), released_(std::move(released)) {}
    OwnedUiTexture(OwnedUiTexture&& other) noexcept : key_(other.key_), released_(std::move(other.released_)) {}
    OwnedUiTexture& operator=(OwnedUiTexture&& other) noexcept {
        if (this != &other) {
            release();
            key_ = other.key_;
            released_ = std::move(other.released_);
        }
        return *this;
    }
    OwnedUiTexture(const OwnedUiTexture&) = delete;
    OwnedUiTexture& operator=(const OwnedUiTexture&) = delete;
    ~OwnedUiTexture() { release(); }

    UiTextureKey key() const { return key_; }

private:
    void release() {
        if (released_) released_->push_back(key_);
        released_.reset();
    }

    UiTextureKey key_;
    std::shared_ptr<ReleasedTextures> released_;
};

}  // namespace varlo::ui
