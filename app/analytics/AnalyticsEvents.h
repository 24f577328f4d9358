/*
 * Defines the usage events twice over: as compile-time name constants for the code that records
 * them, and as rows of a table that pair each name with its property and its occasion. A constant
 * goes through name() to become the QString that Analytics::track takes. That conversion never
 * looks at the table, so nothing here stops a name without a row from being sent; a constant and
 * its row have to be added, renamed or removed together.
 */
#pragma once

#include <QString>
#include <array>
#include <string_view>

namespace grubble::analytics_events {

// Every usage event the app records, in one table: what is sent is what is listed here, and a
// reader of the code sees at once what could ever leave the machine. No event carries a URL,
// a title or a file name.
struct Event {
    // A view, not a copy: the characters must outlive the row, which the string literals used here
    // do because they last for the whole run.
    std::string_view name;
    // The one property it carries, or empty.
    std::string_view property;
    // Wording for readers of the table; name() takes nothing from it.
    std::string_view when;
};

inline constexpr std::string_view kAppLaunched = "app_launched";
inline constexpr std::string_view kAlienHidForFullscreen = "alien_hid_for_fullscreen";
inline constexpr std::string_view kAlienReturnedFromFullscreen = "alien_returned_from_fullscreen";
inline constexpr std::string_view kTabFed = "tab_fed";
inline constexpr std::string_view kFeedStreakHit = "feed_streak_hit";
// Its property carries a range instead of the exact number: a batch of 7 tabs belongs to 6-15, and
// one of 51 to 51+.
inline constexpr std::string_view kTabBatchFed = "tab_batch_fed";
inline constexpr std::string_view kTabDropped = "tab_dropped";
inline constexpr std::string_view kImageFed = "image_fed";
inline constexpr std::string_view kEatWindowTapped = "eat_window_tapped";
inline constexpr std::string_view kWhatsNewOpened = "whats_new_opened";
inline constexpr std::string_view kInstallExtensionOpened = "install_extension_opened";
inline constexpr std::string_view kReactionShown = "reaction_shown";
inline constexpr std::string_view kTabReopened = "tab_reopened";
inline constexpr std::string_view kSessionRestored = "session_restored";
inline constexpr std::string_view kTabDeleted = "tab_deleted";
inline constexpr std::string_view kImageDeleted = "image_deleted";
inline constexpr std::string_view kTabUndo = "tab_undo";
inline constexpr std::string_view kTabPutBack = "tab_put_back";
inline constexpr std::string_view kTrashEmptied = "trash_emptied";
inline constexpr std::string_view kImagePreviewed = "image_previewed";
inline constexpr std::string_view kArchiveSearchUsed = "archive_search_used";
inline constexpr std::string_view kImageDraggedOut = "image_dragged_out";
inline constexpr std::string_view kOnboardingStep = "onboarding_step";
inline constexpr std::string_view kOnboardingCompleted = "onboarding_completed";
inline constexpr std::string_view kSettingsOpened = "settings_opened";

// The array's length is deduced from the rows, so adding one needs no count changed. Deduction
// also needs each element to be an Event, which is why the rows spell out the type.
inline constexpr std::array kAll = {
    Event{kAppLaunched, "", "once per launch"},
    Event{kAlienHidForFullscreen, "", "a full-screen window took the alien's screen"},
    Event{kAlienReturnedFromFullscreen, "", "full screen ended"},
    Event{kTabFed, "", "the bridge (or a saved dropped link) reported one fed tab"},
    Event{kFeedStreakHit, "", "that feed completed a feeding streak"},
    Event{kTabBatchFed, "count_bucket", "the bridge reported a batch: 1-5, 6-15, 16-50 or 51+"},
    Event{kTabDropped, "", "a dropped link was saved"},
    Event{kImageFed, "", "a dropped image was saved"},
    Event{kEatWindowTapped, "", "the eat-the-rest pill was tapped"},
    Event{kWhatsNewOpened, "", "the tray menu's What's New was chosen"},
    Event{kInstallExtensionOpened, "", "the tray menu's install item was chosen"},
    Event{kReactionShown, "bucket", "a reaction bubble was shown"},
    Event{kTabReopened, "", "a tab was reopened from the archive"},
    Event{kSessionRestored, "", "a session block was restored from the archive"},
    Event{kTabDeleted, "", "a tab was deleted in the archive"},
    Event{kImageDeleted, "", "an image was deleted in the archive"},
    Event{kTabUndo, "", "a delete, reopen or restore was undone (bar or Ctrl+Z)"},
    Event{kTabPutBack, "", "an item was put back from the trash"},
    Event{kTrashEmptied, "", "the trash was emptied, after the user confirmed"},
    Event{kImagePreviewed, "", "an archived image was opened in the preview"},
    Event{kArchiveSearchUsed, "", "the archive search was used, once per opening"},
    Event{kImageDraggedOut, "", "an archived image was dragged out"},
    Event{kOnboardingStep, "step", "the walk-through reached step 1, 2 or 3"},
    Event{kOnboardingCompleted, "", "the walk-through was finished"},
    Event{kSettingsOpened, "", "the settings window was shown"},
};

// An event's name as Analytics::track takes it.
inline QString name(std::string_view event) {
    // The length is passed along because a string_view need not end in a null character. Latin-1
    // turns each byte into one character, which is exact for the plain ASCII names above; a UTF-8
    // name with an accented letter would come out garbled. The QString holds its own copy.
    return QString::fromLatin1(event.data(), qsizetype(event.size()));
}

}  // namespace grubble::analytics_events
