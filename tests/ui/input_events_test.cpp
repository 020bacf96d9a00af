// The toolkit glue fed WindowStates and key events directly: shortcut keys,
// the key table, the order and positions of the text and pointer events,
// and the copy commands.

#include <gtest/gtest.h>

#include "ui/input_events.hpp"

namespace varlo::ui {
namespace {

// Feeds key events to clipboard_key_event and whole WindowStates to typed_text_events, and
// compares the resulting InputEvents by value. A key event gives at most one result: copy, cut or
// paste for a pressed shortcut with ctrl and no alt, otherwise a KeyPress if the key is known,
// otherwise nothing. typed_text_events appends a frame's text, pointer and wheel events to the
// caller's list. The clipboard is a callback in both directions, so the tests need no system
// clipboard.
KeyEvent press(std::uint16_t key, bool ctrl = false, bool alt = false, bool shift = false) {
    return KeyEvent{.key = key, .down = true, .repeat = false, .shift = shift, .ctrl = ctrl, .alt = alt};
}

const ClipboardReader holding_text = [] { return std::optional<std::string>("clip"); };
// An empty optional, unlike an empty string, says there is no text to paste; Ctrl+V then gives no
// event at all.
const ClipboardReader holding_nothing = [] { return std::optional<std::string>(); };

TEST(ClipboardKeyEvent, CtrlShortcuts) {
    EXPECT_EQ(clipboard_key_event(press('C', true), holding_text), InputEvent(CopyEvent{}));
    EXPECT_EQ(clipboard_key_event(press('X', true), holding_text), InputEvent(CutEvent{}));
    EXPECT_EQ(clipboard_key_event(press('V', true), holding_text), InputEvent(PasteEvent{"clip"}));
    EXPECT_EQ(clipboard_key_event(press('V', true), holding_nothing), std::nullopt);
    // With shift still a shortcut; a held repeat pastes again.
    KeyEvent repeated = press('V', true, false, true);
    repeated.repeat = true;
    EXPECT_EQ(clipboard_key_event(repeated, holding_text), InputEvent(PasteEvent{"clip"}));
}

TEST(ClipboardKeyEvent, CtrlAltAndReleasesStayKeys) {
    // Alt rules the shortcut out, since on many layouts ctrl with alt is how AltGr arrives, and
    // that types characters. The modifiers report command along with ctrl.
    EXPECT_EQ(clipboard_key_event(press('V', true, true), holding_text),
              InputEvent(KeyPress{Key::V, true, false, Modifiers{.alt = true, .ctrl = true, .command = true}}));
    // Only the press copies. The release still goes out as a KeyPress with pressed false, or the
    // toolkit would go on seeing the key as held.
    KeyEvent release = press('C', true);
    release.down = false;
    EXPECT_EQ(clipboard_key_event(release, holding_text),
              InputEvent(KeyPress{Key::C, false, false, Modifiers{.ctrl = true, .command = true}}));
}

TEST(ClipboardKeyEvent, KeyTable) {
    // Letters use the code of their capital, from 65 for A to 90 for Z.
    const std::vector<std::pair<std::uint16_t, Key>> mapped{
        {8, Key::Backspace}, {9, Key::Tab},          {13, Key::Enter},      {27, Key::Escape},
        {33, Key::PageUp},   {34, Key::PageDown},    {35, Key::End},        {36, Key::Home},
        {37, Key::ArrowLeft}, {38, Key::ArrowUp},    {39, Key::ArrowRight}, {40, Key::ArrowDown},
        {46, Key::Delete},   {65, Key::A},           {77, Key::M},          {90, Key::Z}};
    for (const auto& [code, key] : mapped) {
        const auto event = clipboard_key_event(press(code, false, false, true), holding_text);
        // Stops the test here, because the optional is dereferenced next.
        ASSERT_TRUE(event) << code;
        EXPECT_EQ(std::get<KeyPress>(*event), (KeyPress{key, true, false, Modifiers{.shift = true}})) << code;
    }
    // Codes without a Key give no event rather than a KeyPress for an unknown key.
    for (const std::uint16_t unmapped : std::vector<std::uint16_t>{32, 48, 57, 45, 112, 186, 192, 16, 17}) {
        EXPECT_EQ(clipboard_key_event(press(unmapped), holding_text), std::nullopt) << unmapped;
    }
    EXPECT_EQ(key_name(Key::PageUp), "PageUp");
    EXPECT_EQ(key_name(Key::A), "A");
    EXPECT_EQ(key_name(Key::Z), "Z");
    EXPECT_EQ(key_name(Key::Delete), "Delete");
}

// The letters follow the layout when the event knows it; other keys keep
// their place.
TEST(ClipboardKeyEvent, LettersFollowTheKeyboardLayout) {
    // The place is the key's position and the layout is the letter it types. An empty layout means
    // unknown, so the place decides; 0 means that the key types no letter there.
    const auto on = [](std::uint16_t place, std::optional<std::uint16_t> layout, bool ctrl = true) {
        KeyEvent event = press(place, ctrl);
        event.layout_key = layout;
        return clipboard_key_event(event, holding_text);
    };
    const Modifiers ctrl{.ctrl = true, .command = true};
    struct Case {
        const char* what;
        std::uint16_t place;
        std::optional<std::uint16_t> layout;
        std::optional<InputEvent> expected;
    };
    // The two rows with 0 show the difference: the M place gives nothing, as its letter isn't M on
    // that layout, while code 37 stays ArrowLeft because editing keys ignore the layout.
    const Case cases[] = {
        {"AZERTY: A on the Q place selects all", 'Q', 'A', InputEvent(KeyPress{Key::A, true, false, ctrl})},
        {"AZERTY: Z on the W place undoes", 'W', 'Z', InputEvent(KeyPress{Key::Z, true, false, ctrl})},
        {"AZERTY: M on the place of ;", 186, 'M', InputEvent(KeyPress{Key::M, true, false, ctrl})},
        {"AZERTY: the M place types a comma", 'M', std::uint16_t{0}, std::nullopt},
        {"Dvorak: C on the I place copies", 'I', 'C', InputEvent(CopyEvent{})},
        {"Dvorak: X on the B place cuts", 'B', 'X', InputEvent(CutEvent{})},
        {"Dvorak: V on the period place pastes", 190, 'V', InputEvent(PasteEvent{"clip"})},
        {"Dvorak: the C place is J, no copy", 'C', 'J', InputEvent(KeyPress{Key::J, true, false, ctrl})},
        {"an editing key keeps its place", 37, std::uint16_t{0}, InputEvent(KeyPress{Key::ArrowLeft, true, false, ctrl})},
        {"no layout known: the place", 'C', std::nullopt, InputEvent(CopyEvent{})},
    };
    for (const Case& c : cases) EXPECT_EQ(on(c.place, c.layout), c.expected) << c.what;
}

TEST(TypedTextEvents, OrderPositionsAndConsoleKeys) {
    WindowState frame;
    // The two console keys are dropped by default, which leaves "abé"; the é shows that characters
    // of more than one byte survive the filter.
    frame.text = "a~b`é";
    frame.buttons = {{0, true}, {1, false}};
    // In pixels. The scale of 1.5 turns 30, 60 into 20, 40 points, and both clicks carry that one
    // position.
    frame.cursor = std::pair{30, 60};  // the last position, after both clicks
    frame.wheel = 1.5f;
    // Starts with an event to show that the call appends and doesn't clear.
    std::vector<InputEvent> events{CopyEvent{}};
    typed_text_events(events, frame, 1.5f);
    EXPECT_EQ(events, (std::vector<InputEvent>{CopyEvent{}, TextEvent{"abé"}, PointerMoved{20.0f, 40.0f},
                                               PointerButton{20.0f, 40.0f, 0, true},
                                               PointerButton{20.0f, 40.0f, 1, false}, WheelEvent{0.0f, 1.5f}}));
}

TEST(TypedTextEvents, NothingForAnEmptyFrameOrOnlyConsoleKeys) {
    WindowState frame;
    frame.text = "~`~";
    // Exactly 0, and a wheel that didn't move gives no event.
    frame.wheel = 0.5f - 0.5f;
    std::vector<InputEvent> events;
    typed_text_events(events, frame, 1.0f);
    EXPECT_TRUE(events.empty());
}

TEST(TypedTextEvents, TheLauncherKeepsConsoleKeys) {
    WindowState frame;
    frame.text = "a~b`";
    std::vector<InputEvent> events;
    // With this argument the same text passes through whole.
    typed_text_events(events, frame, 1.0f, ConsoleKeyText::kept);
    EXPECT_EQ(events, (std::vector<InputEvent>{TextEvent{"a~b`"}}));
}

TEST(CopyUiOutputText, EveryCopyCommandAndNothingElse) {
    std::vector<std::string> written;
    copy_ui_output_text({CopyTextCommand{"one"}, OpenUrlCommand{"https://example.org"}, CopyTextCommand{"two"}},
                        [&](const std::string& text) {
                            // Records the texts in call order; the URL command between the two
                            // copies must not reach this callback.
                            written.push_back(text);
                            return true;
                        });
    EXPECT_EQ(written, (std::vector<std::string>{"one", "two"}));
}

}  // namespace
}  // namespace varlo::ui
