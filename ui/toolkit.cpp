/*
 * Feeds input events to a Dear ImGui context and turns what was drawn into clipped, premultiplied
 * meshes. A frame runs from begin_frame, which applies events, rebuilds the font atlas when needed
 * and opens the toolkit's frame, through the widgets to end_frame, which converts the toolkit's
 * lists and the separate unglowed layer. Texture changes and clipboard copies gather in Held
 * meanwhile and leave with the frame's output. Held lives on the heap, so the clipboard callbacks'
 * pointer to it survives a move of the UiContext.
 */
#include "ui/toolkit.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace varlo::ui {

// The conversion reads the toolkit's vertices and indices at these sizes.
static_assert(sizeof(ImDrawVert) == 20 && offsetof(ImDrawVert, uv) == 8 && offsetof(ImDrawVert, col) == 16);
static_assert(sizeof(ImDrawIdx) == 2);

namespace {

// Key values index io.KeysDown directly; the emulated Ctrl+C, X and V use
// the letters' own entries.
constexpr std::size_t key_count = static_cast<std::size_t>(Key::Z) + 1;
// Matches the length of the toolkit's MouseDown array, which apply_events indexes by button
// number.
constexpr std::size_t button_count = 5;

int key_index(Key key) { return static_cast<int>(key); }

// Adding 127 before dividing rounds to nearest: 255 at alpha 128 gives 32767 / 255 = 128. Alpha
// 255 returns the channel unchanged, and the result cannot exceed 255 for byte inputs.
std::uint8_t premultiply(std::uint32_t channel, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((channel * alpha + 127u) / 255u);
}

}  // namespace

UiImage premultiplied_ui_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    UiImage image{width, height, std::vector<std::uint8_t>(rgba.begin(), rgba.end())};
    // Alpha itself stays as it was. Bytes after the last whole group of four are copied but not
    // multiplied.
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const std::uint32_t alpha = image.pixels[i + 3];
        for (std::size_t c = 0; c < 3; ++c) image.pixels[i + c] = premultiply(image.pixels[i + c], alpha);
    }
    return image;
}

namespace {

void set_key_map(ImGuiIO& io) {
    const std::array<std::pair<ImGuiKey_, Key>, 20> map{{
        {ImGuiKey_Tab, Key::Tab},
        {ImGuiKey_LeftArrow, Key::ArrowLeft},
        {ImGuiKey_RightArrow, Key::ArrowRight},
        {ImGuiKey_UpArrow, Key::ArrowUp},
        {ImGuiKey_DownArrow, Key::ArrowDown},
        {ImGuiKey_PageUp, Key::PageUp},
        {ImGuiKey_PageDown, Key::PageDown},
        {ImGuiKey_Home, Key::Home},
        {ImGuiKey_End, Key::End},
        {ImGuiKey_Delete, Key::Delete},
        {ImGuiKey_Backspace, Key::Backspace},
        {ImGuiKey_Enter, Key::Enter},
        {ImGuiKey_KeyPadEnter, Key::Enter},
        {ImGuiKey_Escape, Key::Escape},
        {ImGuiKey_A, Key::A},
        {ImGuiKey_C, Key::C},
        {ImGuiKey_V, Key::V},
        {ImGuiKey_X, Key::X},
        {ImGuiKey_Y, Key::Y},
        {ImGuiKey_Z, Key::Z},
    }};
    // -1 means no key to the toolkit, while 0 would be a valid index into KeysDown, so entries
    // left out of the map must not stay at 0.
    for (int& entry : io.KeyMap) entry = -1;
    for (const auto& [imgui_key, key] : map) io.KeyMap[imgui_key] = key_index(key);
    // Space and Insert come as text or not at all.
    io.KeyMap[ImGuiKey_Space] = -1;
    io.KeyMap[ImGuiKey_Insert] = -1;
}

}  // namespace

// State that outlives a frame and that the toolkit's clipboard callbacks
// reach through their user pointer.
struct UiContext::Held {
    // Keys and buttons that went down and up within one frame; apply_events lifts them at the
    // start of the next.
    std::array<bool, key_count> release_keys{};
    std::array<bool, button_count> release_buttons{};
    // Taken from the latest key event and kept across frames, since a frame may bring no key event
    // while Ctrl is still held.
    Modifiers modifiers;
    // Must outlive the paste callback, which returns a pointer into this string.
    std::string paste_text;
    std::vector<OutputCommand> commands;
    UiTextureChanges textures;
    std::vector<InputEvent> frame_events;
    std::unique_ptr<ImDrawList> unglowed;
};

// The owner takes the lowest bit, so it must be 0 or 1, and the final +1 keeps the key {0, 0} from
// becoming null. Owner 1 with number 3 gives (6 | 1) + 1 = 8.
ImTextureID ui_texture_id(UiTextureKey key) {
    const std::uintptr_t value = ((static_cast<std::uintptr_t>(key.number) << 1) | key.owner) + 1;
    return reinterpret_cast<ImTextureID>(value);  // the toolkit's ids are pointers
}

// Undoes ui_texture_id: 8 - 1 = 7, which is owner 1 and number 3. The id must not be null, as the
// subtraction would wrap round.
UiTextureKey ui_texture_key(ImTextureID id) {
    const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(id) - 1;
    return {static_cast<std::uint8_t>(value & 1u), static_cast<std::uint64_t>(value >> 1)};
}

UiContext::UiContext(ImGuiContext* context) : context_(context), held_(std::make_unique<Held>()) {}

UiContext UiContext::create() {
    ImGuiContext* const previous = ImGui::GetCurrentContext();
    UiContext made(ImGui::CreateContext());
    // The toolkit makes a new context current only when none is: settle
    // this one's settings, not those of the context already current.
    ImGui::SetCurrentContext(made.context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Lets a draw list hold more than 65536 vertices despite 16-bit indices, by giving commands a
    // vertex offset; convert_draw_data adds that offset.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.BackendRendererName = "varlo";
    set_key_map(io);
    // Points at the Held object rather than at `made`, whose address does not last beyond this
    // function.
    io.ClipboardUserData = made.held_.get();
    io.GetClipboardTextFn = [](void* user) -> const char* { return static_cast<Held*>(user)->paste_text.c_str(); };
    // A copy made by a widget is only queued here; end_frame hands it out with the other commands.
    io.SetClipboardTextFn = [](void* user, const char* text) {
        static_cast<Held*>(user)->commands.emplace_back(CopyTextCommand{text});
    };
    // When no context was current before, the new one stays current.
    if (previous != nullptr) ImGui::SetCurrentContext(previous);
    return made;
}

// The source is left without a context or Held, so it may only be destroyed or assigned to
// afterwards.
UiContext::UiContext(UiContext&& other) noexcept
    : context_(std::exchange(other.context_, nullptr)),
      fonts_(std::move(other.fonts_)),
      font_sizes_(std::move(other.font_sizes_)),
      baked_sizes_(std::move(other.baked_sizes_)),
      baked_pixels_per_point_(other.baked_pixels_per_point_),
      fonts_changed_(other.fonts_changed_),
      held_(std::move(other.held_)),
      storage_(std::move(other.storage_)) {}

UiContext& UiContext::operator=(UiContext&& other) noexcept {
    // Without this check a self-assignment would destroy the very context it is meant to keep.
    if (this != &other) {
        if (context_ != nullptr) ImGui::DestroyContext(context_);
        context_ = std::exchange(other.context_, nullptr);
        fonts_ = std::move(other.fonts_);
        font_sizes_ = std::move(other.font_sizes_);
        baked_sizes_ = std::move(other.baked_sizes_);
        baked_pixels_per_point_ = other.baked_pixels_per_point_;
        fonts_changed_ = other.fonts_changed_;
        held_ = std::move(other.held_);
        storage_ = std::move(other.storage_);
    }
    return *this;
}

UiContext::~UiContext() {
    if (context_ != nullptr) ImGui::DestroyContext(context_);
}

int UiContext::frame_number() const { return context_->FrameCount; }

std::span<const InputEvent> UiContext::frame_events() const { return held_->frame_events; }

void UiContext::set_fonts(FontDefinitions definitions) {
    if (definitions == fonts_) return;
    fonts_ = std::move(definitions);
    fonts_changed_ = true;
}

void UiContext::set_font_sizes(std::vector<BakedFontSize> sizes) {
    if (sizes == font_sizes_) return;
    font_sizes_ = std::move(sizes);
    fonts_changed_ = true;
}

// Reads the atlas through context_ rather than the current context, so the answer does not depend
// on which context is current. An index past the last font gives null, as does an atlas not yet
// built.
ImFont* UiContext::atlas_font(int index) const {
    const ImFontAtlas& atlas = *context_->IO.Fonts;
    if (!atlas.IsBuilt() || index >= atlas.Fonts.Size) return nullptr;
    return atlas.Fonts[index];
}

ImFont* UiContext::font(FontFamily family) const { return atlas_font(static_cast<int>(family)); }

// Looked up among the sizes the atlas was built with: sizes set since then
// only count once the next frame has built them.
ImFont* UiContext::font(FontFamily family, float points) const {
    return atlas_font(baked_font_index(baked_sizes_, BakedFontSize{family, points}));
}

// Builds the atlas from the definitions and sizes and hands its image to
// the UI pass.
void UiContext::build_fonts(float pixels_per_point) {
    // Works on the current context, so begin_frame makes its own current first. It must also run
    // before NewFrame, which locks the atlas against changes.
    ImGuiIO& io = ImGui::GetIO();
    build_font_atlas(*io.Fonts, fonts_, font_sizes_, pixels_per_point);
    // Remembers what was really built, so that font() finds no size that is merely asked for and
    // begin_frame notices a change of scale.
    baked_sizes_ = font_sizes_;
    baked_pixels_per_point_ = pixels_per_point;
    fonts_changed_ = false;
    unsigned char* pixels = nullptr;
    int atlas_width = 0;
    int atlas_height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlas_width, &atlas_height);
    const auto width = static_cast<std::uint32_t>(atlas_width);
    const auto height = static_cast<std::uint32_t>(atlas_height);
    // Widening to size_t comes first so the byte count is not computed in 32 bits; a 1024 x 512
    // atlas takes 2097152 bytes. The pixels are copied into the image, which lets the toolkit's
    // buffer be freed below.
    UiImage image = premultiplied_ui_image(width, height, {pixels, std::size_t{width} * height * 4});
    held_->textures.set[font_atlas_key].push_back({std::move(image), std::nullopt, UiFilter::linear});
    io.Fonts->SetTexID(ui_texture_id(font_atlas_key));
    // The renderer has its own copy now; the atlas keeps only its one byte a
    // pixel of coverage, from which the colour image is made again if asked.
    ImGui::MemFree(io.Fonts->TexPixelsRGBA32);
    // The atlas frees whatever this still points to when it clears its texture data, so a stale
    // pointer would be freed twice.
    io.Fonts->TexPixelsRGBA32 = nullptr;
}

// Order matters: releases put off from the last frame come first, then the new events, then the
// modifiers. A key pressed and released in frame 5 is thus down for all of frame 5 and goes up at
// the start of frame 6.
void UiContext::apply_events(std::span<const InputEvent> events) {
    ImGuiIO& io = ImGui::GetIO();
    Held& held = *held_;
    // Whatever was pressed and released within the last frame goes up now.
    for (std::size_t k = 0; k < key_count; ++k) {
        if (std::exchange(held.release_keys[k], false)) io.KeysDown[k] = false;
    }
    for (std::size_t b = 0; b < button_count; ++b) {
        if (std::exchange(held.release_buttons[b], false)) io.MouseDown[b] = false;
    }
    // Covers this call only: a release is put off just when its press came in the same batch of
    // events.
    std::array<bool, key_count> pressed_now{};
    std::array<bool, button_count> button_now{};
    bool shortcut = false;
    const auto press = [&](Key key) {
        const auto k = static_cast<std::size_t>(key);
        io.KeysDown[k] = true;
        pressed_now[k] = true;
        // A press after a release in the same frame cancels the pending release, so the key stays
        // held.
        held.release_keys[k] = false;
    };
    // Copy, cut and paste come as single events with no release of their own, so the release is
    // booked together with the press.
    const auto emulate = [&](Key key) {
        press(key);
        held.release_keys[static_cast<std::size_t>(key)] = true;
        shortcut = true;
    };
    for (const InputEvent& event : events) {
        if (std::holds_alternative<CopyEvent>(event)) {
            emulate(Key::C);
        } else if (std::holds_alternative<CutEvent>(event)) {
            emulate(Key::X);
        } else if (const auto* paste = std::get_if<PasteEvent>(&event)) {
            held.paste_text = paste->text;
            emulate(Key::V);
        } else if (const auto* key = std::get_if<KeyPress>(&event)) {
            const auto k = static_cast<std::size_t>(key->key);
            held.modifiers = key->modifiers;
            if (key->pressed) {
                press(key->key);
            } else if (pressed_now[k]) {
                held.release_keys[k] = true;
            } else {
                io.KeysDown[k] = false;
            }
        } else if (const auto* text = std::get_if<TextEvent>(&event)) {
            io.AddInputCharactersUTF8(text->text.c_str());
        } else if (const auto* moved = std::get_if<PointerMoved>(&event)) {
            // Taken over without dividing by pixels per point, so positions must already be in the
            // units of DisplaySize.
            io.MousePos = {moved->x, moved->y};
        } else if (const auto* button = std::get_if<PointerButton>(&event)) {
            // The position is set before the button so that a click lands where it happened, even
            // with no move event before it.
            io.MousePos = {button->x, button->y};
            if (button->button >= button_count) continue;
            if (button->pressed) {
                io.MouseDown[button->button] = true;
                button_now[button->button] = true;
                held.release_buttons[button->button] = false;
            } else if (button_now[button->button]) {
                held.release_buttons[button->button] = true;
            } else {
                io.MouseDown[button->button] = false;
            }
        } else if (const auto* wheel = std::get_if<WheelEvent>(&event)) {
            // Added up, since several wheel events can arrive in one frame.
            io.MouseWheel += wheel->y;
            io.MouseWheelH += wheel->x;
        }
    }
    // An emulated shortcut must look like plain Ctrl plus the letter, whatever is physically held;
    // Shift left on would keep the toolkit's text fields from recognising it.
    io.KeyCtrl = shortcut || held.modifiers.ctrl;
    io.KeyShift = !shortcut && held.modifiers.shift;
    io.KeyAlt = !shortcut && held.modifiers.alt;
    io.KeySuper = false;
}

void UiContext::begin_frame(std::span<const InputEvent> events, std::uint32_t width, std::uint32_t height,
                            float pixels_per_point, float seconds_since_last) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    const float ppp = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    // The toolkit lays out in points: 2560 x 1440 pixels at 2 pixels per point become 1280 x 720.
    io.DisplaySize = {static_cast<float>(width) / ppp, static_cast<float>(height) / ppp};
    io.DisplayFramebufferScale = {ppp, ppp};
    // The toolkit asserts that time moves forward between frames, so a zero or negative step
    // becomes a tiny positive one.
    io.DeltaTime = seconds_since_last > 0.0f ? seconds_since_last : 1.0e-4f;
    apply_events(events);

    // Copied, so the span from frame_events stays valid until the next begin_frame even if the
    // caller's events are gone.
    held_->frame_events.assign(events.begin(), events.end());
    // Baked sizes are rasterised for the screen's pixels, so a move to a
    // screen of another scale bakes them again.
    const bool scale_moved = !baked_sizes_.empty() && ppp != baked_pixels_per_point_;
    // Has to come before NewFrame, which needs a built atlas and picks up its current font from
    // it.
    if (fonts_changed_ || scale_moved || !io.Fonts->IsBuilt()) build_fonts(ppp);
    ImGui::NewFrame();
    // Made on first use, as the shared drawing data it refers to belongs to the toolkit's context.
    if (!held_->unglowed) held_->unglowed = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    ImDrawList& layer = *held_->unglowed;
    layer._ResetForNewFrame();
    // The reset empties the texture and clip stacks, so both are pushed again before anyone draws;
    // text and shapes on this layer sample the font atlas.
    layer.PushTextureID(io.Fonts->TexID);
    layer.PushClipRectFullScreen();
}

// Valid only once begin_frame has run, since the layer does not exist before the first frame.
ImDrawList& UiContext::unglowed_layer() { return *held_->unglowed; }

UiFrameOutput UiContext::end_frame() {
    ImGui::SetCurrentContext(context_);
    ImGui::Render();
    UiFrameOutput output;
    const ImDrawData& drawn = *ImGui::GetDrawData();
    convert_draw_data(drawn, output.primitives);
    if (held_->unglowed) {
        ImDrawList* layer = held_->unglowed.get();
        // Drops the trailing command if nothing was drawn into it.
        layer->_PopUnusedDrawCmd();
        ImDrawData unglowed;
        unglowed.Valid = true;
        unglowed.CmdLists = &layer;
        unglowed.CmdListsCount = 1;
        // The same display origin as the main lists, so clip rectangles of both layers come out in
        // one coordinate space.
        unglowed.DisplayPos = drawn.DisplayPos;
        unglowed.DisplaySize = drawn.DisplaySize;
        unglowed.FramebufferScale = drawn.FramebufferScale;
        convert_draw_data(unglowed, output.unglowed_primitives);
    }
    // Exchanged for empty ones, so a texture change or command is handed out exactly once.
    output.textures = std::exchange(held_->textures, UiTextureChanges{});
    output.commands = std::exchange(held_->commands, {});
    output.pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
    output.frame_number = context_->FrameCount;
    return output;
}

// Each command with indices becomes a mesh holding just the span of vertices it uses, in draw
// order. With VtxOffset 65536 and indices 10, 11, 12, the lowest is 10, so three vertices are
// copied from 65546 on and the indices become 0, 1, 2.
void convert_draw_data(const ImDrawData& draw_data, std::vector<UiClippedPrimitive>& out) {
    const ImVec2 origin = draw_data.DisplayPos;
    for (int l = 0; l < draw_data.CmdListsCount; ++l) {
        const ImDrawList& list = *draw_data.CmdLists[l];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            const UiClipRect clip{command.ClipRect.x - origin.x, command.ClipRect.y - origin.y,
                                  command.ClipRect.z - origin.x, command.ClipRect.w - origin.y};
            // The callback is not run here; only its place in the order and its clip rectangle are
            // passed on.
            if (command.UserCallback != nullptr) {
                out.push_back({clip, UiCallback{}});
                continue;
            }
            // An empty command has no lowest or highest index, and reading them below would go
            // past its range.
            if (command.ElemCount == 0) continue;
            const ImDrawIdx* const indices = list.IdxBuffer.Data + command.IdxOffset;
            const auto [low, high] = std::minmax_element(indices, indices + command.ElemCount);
            const std::uint32_t first = command.VtxOffset + *low;
            const std::uint32_t count = static_cast<std::uint32_t>(*high - *low) + 1;
            UiMesh mesh{ui_texture_key(command.TextureId), {}, {}};
            mesh.indices.resize(command.ElemCount);
            for (std::uint32_t i = 0; i < command.ElemCount; ++i) {
                mesh.indices[i] = static_cast<std::uint32_t>(indices[i] - *low);
            }
            mesh.vertices.resize(count);
            const ImDrawVert* const vertices = list.VtxBuffer.Data + first;
            for (std::uint32_t i = 0; i < count; ++i) {
                const ImDrawVert& v = vertices[i];
                const std::uint32_t col = v.col;
                // Vertex colours arrive with straight alpha. They are multiplied here as the
                // images are in premultiplied_ui_image, so white at alpha 128 becomes 128 in all
                // four channels.
                const std::uint32_t alpha = (col >> IM_COL32_A_SHIFT) & 0xffu;
                mesh.vertices[i] = {
                    v.pos.x,
                    v.pos.y,
                    v.uv.x,
                    v.uv.y,
                    {premultiply((col >> IM_COL32_R_SHIFT) & 0xffu, alpha),
                     premultiply((col >> IM_COL32_G_SHIFT) & 0xffu, alpha),
                     premultiply((col >> IM_COL32_B_SHIFT) & 0xffu, alpha), static_cast<std::uint8_t>(alpha)}};
            }
            out.push_back({clip, std::move(mesh)});
        }
    }
}

}  // namespace varlo::ui
