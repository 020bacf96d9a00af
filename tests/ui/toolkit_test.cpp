// The adapter over Dear ImGui: our input events as the toolkit's held
// state, and its frames as the UI pass's meshes and texture changes.

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "tests/ui/imgui_harness.hpp"

namespace varlo::ui {
namespace {

using testing::run_frame;

// Feeds input events into real toolkit frames and compares the output with the toolkit's own state
// and draw lists. Most tests create a context, pass events and a drawing function to run_frame,
// and read back widget state, commands, textures or meshes. Calls such as ImGui::GetIO and
// GetDrawData act on the current context, so they are made after the frame they ask about. Many
// steps take more than one frame, because focus, clicks and held-back releases show up in a later
// one.
constexpr Modifiers ctrl_held{false, true, false, true, false};

KeyPress key(Key k, bool pressed, Modifiers modifiers = {}) { return {k, pressed, false, modifiers}; }

TEST(Toolkit, TheHarnessGivesTwentyByteVerticesAndSixteenBitIndices) {
    // Two floats of position, two of texture coordinates and a four-byte colour make 20 bytes.
    EXPECT_EQ(sizeof(ImDrawVert), 20u);
    EXPECT_EQ(sizeof(ImDrawIdx), 2u);
    UiContext context = UiContext::create();
    const UiFrameOutput first = run_frame(context, {}, [] { ImGui::Text("x"); });
    EXPECT_EQ(first.frame_number, 1);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    // With this flag a draw command may carry a vertex offset, so one list can hold more vertices
    // than 16-bit indices reach alone. The adapter has to add that offset when it builds meshes.
    EXPECT_TRUE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
}

TEST(Toolkit, ASecondContextGetsItsOwnSettings) {
    UiContext first = UiContext::create();
    // A new context does not become current while another one is, so settings written through
    // ImGui::GetIO would land in the first context. The loop below therefore reads each context's
    // own IO.
    ImGui::SetCurrentContext(first.imgui());
    UiContext second = UiContext::create();
    EXPECT_EQ(ImGui::GetCurrentContext(), first.imgui()) << "the current context stays current";
    for (const UiContext* context : {&first, &second}) {
        const ImGuiIO& io = context->imgui()->IO;
        EXPECT_EQ(io.IniFilename, nullptr) << "no settings file written into the working folder";
        EXPECT_NE(io.SetClipboardTextFn, nullptr);
        EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
    }
    // Separate user data keeps text copied in one context from ending up with the other.
    EXPECT_NE(first.imgui()->IO.ClipboardUserData, second.imgui()->IO.ClipboardUserData);
}

// The toolkit looks at held state once per frame, so a press and release applied together would
// cancel out. The release is held back until the next frame.
TEST(Toolkit, AKeyPressedAndReleasedInOneFrameIsDownThenUp) {
    UiContext context = UiContext::create();
    const int a = static_cast<int>(Key::A);
    bool pressed = false, down = false, released = false;
    const auto look = [&] {
        // The false turns off key repeat, so only the frame in which the key goes down counts as a
        // press.
        pressed = ImGui::IsKeyPressed(a, false);
        down = ImGui::IsKeyDown(a);
        released = ImGui::IsKeyReleased(a);
    };
    run_frame(context, {key(Key::A, true), key(Key::A, false)}, look);
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(down);
    run_frame(context, {}, look);
    EXPECT_FALSE(down);
    EXPECT_TRUE(released);
    // A release in a later frame is applied at once.
    run_frame(context, {key(Key::A, true)}, look);
    run_frame(context, {key(Key::A, false)}, look);
    // No press came in the same frame as this release, so nothing delays it.
    EXPECT_FALSE(down);
}

TEST(Toolkit, AClickWithinOneFrameStillPressesTheButton) {
    UiContext context = UiContext::create();
    bool clicked = false;
    ImVec2 at{};
    const auto window = [&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("w");
        at = ImGui::GetCursorScreenPos();
        // The button reports its click on release, which arrives a frame after the press, so the
        // result is kept once it has been true.
        clicked = ImGui::Button("press") || clicked;
        ImGui::End();
    };
    // The button's position is known only after it has been drawn once; five points in from its
    // corner is inside it.
    run_frame(context, {}, window);
    const float x = at.x + 5, y = at.y + 5;
    // The pointer moves a frame ahead, so the button is already under it when the press arrives.
    run_frame(context, {PointerMoved{x, y}}, window);
    run_frame(context, {PointerButton{x, y, 0, true}, PointerButton{x, y, 0, false}}, window);
    run_frame(context, {}, window);
    EXPECT_TRUE(clicked);
}

// A window with one text field that asks for the keyboard in the context's first frame. The focus
// arrives in the next, so tests draw two frames before they send input, and each needs a fresh
// context for the frame count to be 1.
struct TextField {
    std::array<char, 64> buffer{};
    void operator()() {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::Begin("field");
        if (ImGui::GetFrameCount() == 1) ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##text", buffer.data(), buffer.size());
        ImGui::End();
    }
};

TEST(Toolkit, APasteIntoAFocusedFieldInsertsItsTextOnce) {
    UiContext context = UiContext::create();
    TextField field;
    const auto body = [&] { field(); };
    run_frame(context, {}, body);
    run_frame(context, {}, body);
    run_frame(context, {PasteEvent{"héllo"}}, body);
    // Two more frames without input would show a second insertion if the paste were applied again.
    run_frame(context, {}, body);
    run_frame(context, {}, body);
    EXPECT_EQ(std::string(field.buffer.data()), "héllo");
    // A field ignores typed characters while ctrl is held, so this also shows that the paste left
    // no modifier down, and that the cursor stands behind the pasted text.
    run_frame(context, {TextEvent{"!"}}, body);
    EXPECT_EQ(std::string(field.buffer.data()), "héllo!");
}

TEST(Toolkit, CtrlCInAFieldWithASelectionGivesOneCopyCommand) {
    UiContext context = UiContext::create();
    TextField field;
    std::strcpy(field.buffer.data(), "select me");
    const auto body = [&] { field(); };
    run_frame(context, {}, body);
    run_frame(context, {key(Key::A, true, ctrl_held), key(Key::A, false, ctrl_held)}, body);
    // The release of A was in the same frame as its press and takes effect here, before the copy.
    run_frame(context, {}, body);
    std::vector<OutputCommand> commands = run_frame(context, {CopyEvent{}}, body).commands;
    // Commands of the copy frame and the one after are added together, so a copy that came out
    // twice would raise the count to two.
    const std::vector<OutputCommand> after = run_frame(context, {}, body).commands;
    commands.insert(commands.end(), after.begin(), after.end());
    ASSERT_EQ(commands.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<CopyTextCommand>(commands[0]));
    EXPECT_EQ(std::get<CopyTextCommand>(commands[0]).text, "select me");
    // Cut takes the selection out as well.
    run_frame(context, {key(Key::A, true, ctrl_held)}, body);
    run_frame(context, {key(Key::A, false, ctrl_held)}, body);
    const std::vector<OutputCommand> cut = run_frame(context, {CutEvent{}}, body).commands;
    run_frame(context, {}, body);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(std::get<CopyTextCommand>(cut[0]).text, "select me");
    EXPECT_EQ(std::string(field.buffer.data()), "");
}

// Scales the colour channels by alpha and rounds to nearest by adding 127 before dividing by 255.
// Full red at alpha 128 gives (255 * 128 + 127) / 255 = 128.
std::array<std::uint8_t, 4> premultiplied(ImU32 col) {
    const std::uint32_t a = (col >> IM_COL32_A_SHIFT) & 0xffu;
    const auto p = [&](int shift) { return static_cast<std::uint8_t>((((col >> shift) & 0xffu) * a + 127u) / 255u); };
    return {p(IM_COL32_R_SHIFT), p(IM_COL32_G_SHIFT), p(IM_COL32_B_SHIFT), static_cast<std::uint8_t>(a)};
}

TEST(Toolkit, AFrameWithTextGivesPremultipliedRebasedMeshesAndTheAtlasOnce) {
    UiContext context = UiContext::create();
    const auto body = [] {
        ImGui::SetNextWindowPos({10, 10});
        ImGui::Begin("text");
        ImGui::TextColored({1, 0, 0, 0.5f}, "half red");
        // The percent signs have to pass as plain text, which TextUnformatted does and a format
        // call would not.
        ImGui::TextUnformatted("100% %s name");
        // The callback closes the current draw command, so the text after it starts a new one and
        // the meshes on both sides have to be kept in order.
        ImGui::GetWindowDrawList()->AddCallback([](const ImDrawList*, const ImDrawCmd*) {}, nullptr);
        ImGui::Text("after");
        ImGui::End();
    };
    const UiFrameOutput first = run_frame(context, {}, body);
    ASSERT_EQ(first.textures.set.size(), 1u);
    const std::vector<UiTextureChange>& atlas = first.textures.set.at(font_atlas_key);
    ASSERT_EQ(atlas.size(), 1u);
    // No position is set and the size checked below is that of the whole atlas, so this replaces
    // the texture instead of patching a part of it.
    EXPECT_FALSE(atlas[0].position);
    EXPECT_EQ(atlas[0].filter, UiFilter::linear);
    int atlas_width = 0, atlas_height = 0;
    unsigned char* straight = nullptr;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&straight, &atlas_width, &atlas_height);
    ASSERT_EQ(atlas[0].image.width, static_cast<std::uint32_t>(atlas_width));
    ASSERT_EQ(atlas[0].image.height, static_cast<std::uint32_t>(atlas_height));
    // The atlas's straight pixels are white everywhere, so an empty texel
    // shows whether colour was scaled by coverage.
    bool has_empty = false;
    // Steps one texel of four bytes at a time and compares its first channel, with alpha three
    // bytes further on.
    for (std::size_t i = 0; i < atlas[0].image.pixels.size(); i += 4) {
        const std::uint32_t a = straight[i + 3];
        ASSERT_EQ(atlas[0].image.pixels[i], (straight[i] * a + 127) / 255) << i;
        // An empty white texel has to come out as 0, since (255 * 0 + 127) / 255 is 0. If the
        // atlas had none, the loop could not tell scaled colour from unscaled where coverage is
        // full.
        has_empty = has_empty || (a == 0 && straight[i] == 255);
    }
    EXPECT_TRUE(has_empty);

    // The second frame: no atlas, and every mesh matches ImGui's own lists.
    const UiFrameOutput second = run_frame(context, {}, body);
    EXPECT_TRUE(second.textures.set.empty());
    EXPECT_EQ(second.pixels_per_point, 1.0f);
    // The draw data belongs to the latest frame, so it is read before another one begins.
    const ImDrawData& data = *ImGui::GetDrawData();
    std::size_t at = 0;
    bool saw_callback = false, saw_half_red = false;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            // A command with neither a callback nor indices produces no primitive. Skipping it
            // without moving at keeps the two sequences in step, and leaves the index list below
            // non-empty.
            if (command.UserCallback == nullptr && command.ElemCount == 0) continue;
            ASSERT_LT(at, second.primitives.size());
            const UiClippedPrimitive& primitive = second.primitives[at++];
            EXPECT_EQ(primitive.clip,
                      (UiClipRect{command.ClipRect.x, command.ClipRect.y, command.ClipRect.z, command.ClipRect.w}));
            if (command.UserCallback != nullptr) {
                saw_callback = std::holds_alternative<UiCallback>(primitive.primitive);
                continue;
            }
            const UiMesh& mesh = std::get<UiMesh>(primitive.primitive);
            EXPECT_EQ(mesh.texture, font_atlas_key);
            ASSERT_EQ(mesh.indices.size(), command.ElemCount);
            const auto [low, high] = std::minmax_element(mesh.indices.begin(), mesh.indices.end());
            // A lowest index of 0 and a highest of one less than the vertex count mean that the
            // mesh carries just the range of vertices its command uses, numbered from its own
            // start.
            EXPECT_EQ(*low, 0u);
            EXPECT_EQ(*high + 1, mesh.vertices.size());
            for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
                // The toolkit's vertex is reached through the command's two offsets, ours through
                // the mesh's index alone. Both have to name the same corner, though their numbers
                // differ once a command starts later in the list.
                const ImDrawVert& theirs = list.VtxBuffer[static_cast<int>(
                    command.VtxOffset + list.IdxBuffer[static_cast<int>(command.IdxOffset + i)])];
                const UiVertex& ours = mesh.vertices[mesh.indices[i]];
                ASSERT_EQ((std::array{ours.x, ours.y, ours.u, ours.v}),
                          (std::array{theirs.pos.x, theirs.pos.y, theirs.uv.x, theirs.uv.y}));
                ASSERT_EQ(ours.colour, premultiplied(theirs.col));
                // Alpha 0.5 becomes 128, and premultiplying brings red from 255 down to 128 as
                // well.
                saw_half_red = saw_half_red || ours.colour == std::array<std::uint8_t, 4>{128, 0, 0, 128};
            }
        }
    }
    // Catches primitives left over at the end, which the pairing above would not notice.
    EXPECT_EQ(at, second.primitives.size());
    EXPECT_TRUE(saw_callback);
    EXPECT_TRUE(saw_half_red);
}

TEST(Toolkit, TextureIdsCarryTheirKeys) {
    // The key of two zeros still needs an id that is not null, and bit 40 shows that the number is
    // not cut to 32 bits on its way through the id.
    for (const UiTextureKey key : {UiTextureKey{0, 0}, UiTextureKey{1, 1}, UiTextureKey{1, std::uint64_t{1} << 40}}) {
        EXPECT_NE(ui_texture_id(key), nullptr);
        EXPECT_EQ(ui_texture_key(ui_texture_id(key)), key);
    }
}

TEST(Toolkit, PixelsPerPointSetTheDisplayInPointsAndContextDataIsKept) {
    UiContext context = UiContext::create();
    const UiFrameOutput output = run_frame(
        context, {}, [] {}, 2.0f);
    EXPECT_EQ(output.pixels_per_point, 2.0f);
    // At two pixels per point, 320 points stand for a display 640 pixels wide.
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 320.0f);
    // Data is stored by id and handed out by reference, so the assignment is seen by the next
    // call. An id not used before gives a default value, here an empty string.
    context.data<int>(7) = 42;
    EXPECT_EQ(context.data<int>(7), 42);
    EXPECT_EQ(context.data<std::string>(8), "");
}

}  // namespace
}  // namespace varlo::ui
