// The fixed list of library entries: its length, the places of the fixed
// and sound entries, the single hitsound found after its slot, and that
// every call gives the same list.

#include <gtest/gtest.h>

#include "varlo/library/library_entries.hpp"

namespace varlo {
namespace {

// Entries are pinned by index, because other tests in this folder pick them by the same numbers.
// An entry added in the middle shifts those constants too.
TEST(LibraryEntries, FortySixInTheirOrderWithTheSingleHitsoundAfterItsSlot) {
    const std::vector<LibraryEntry> entries = library_entries();
    // An ASSERT, since a shorter list would make the fixed indexes below read past its end.
    ASSERT_EQ(entries.size(), 46u);
    EXPECT_EQ(entries[0].title, "floors");
    EXPECT_EQ(entries[0].cvar_name, "r_floortexture");
    EXPECT_EQ(entries[2].kind, LibraryKind::sky_faces);
    EXPECT_EQ(entries[3].folder, "models/players/<name>");
    EXPECT_EQ(entries[7].cvar_name, "cg_lgflash");
    EXPECT_EQ(entries[8].kind, LibraryKind::folder_image);
    EXPECT_EQ(entries[8].image_folder, "crosshairs");
    EXPECT_EQ(entries[9].image_folder, "shadows");
    EXPECT_EQ(entries[10].kind, LibraryKind::font_file);
    EXPECT_EQ(entries[11].cvar_name, "snd_hit0");
    EXPECT_EQ(entries[11].section, "hitsounds");
    EXPECT_EQ(entries[14].title, "hit 75 and up");
    EXPECT_EQ(entries[15].title, "single hitsound");
    EXPECT_EQ(entries[15].cvar_name, "cg_hitsoundfile");
    // The one sound entry checked to have no slot; code that reads volume or mute through the slot
    // must test the pointer first.
    EXPECT_EQ(entries[15].slot, nullptr);
    EXPECT_EQ(entries[15].kind, LibraryKind::sound_file);
    EXPECT_EQ(entries[16].title, "swing");
    EXPECT_EQ(entries[16].section, "knife");
    EXPECT_EQ(entries.back().title, "chat message");
    EXPECT_EQ(entries.back().section, "chat");
    std::size_t with_slot = 0;
    for (const LibraryEntry& entry : entries) {
        if (entry.slot != nullptr) {
            ++with_slot;
            EXPECT_EQ(entry.kind, LibraryKind::sound_file);
            EXPECT_EQ(entry.cvar_name, entry.slot->file_cvar);
            EXPECT_EQ(entry.folder, "sound");
        }
    }
    // 46 entries less 34 with a slot leaves 12 without: 0 to 10 and the single hitsound at 15.
    EXPECT_EQ(with_slot, 34u);
    // Compares addresses, so the entry must point into the shared slot table and not at a copy of
    // the slot.
    EXPECT_EQ(entries[14].slot, &audio::sound_slots()[3]);
    EXPECT_EQ(library_entries(), entries);
}

}  // namespace
}  // namespace varlo
