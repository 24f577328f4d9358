#include "reactions/ReactionEngine.h"

#include <QCoreApplication>

#include <algorithm>

#include "platform/RandomSource.h"
#include "shared/DomainRule.h"
#include "store/DatabaseManager.h"

namespace grubble {

namespace {

// How many of the latest tabs the engine looks back over.
constexpr int kLookBack = 50;
constexpr double kSecondsPerDay = 86400;

}  // namespace

// Sites nearly everyone feeds all day: seeing them again says nothing about the user.
const std::set<std::string> ReactionEngine::commonDomains = {
    "gmail.com",
    "mail.google.com",
    "google.com",
    "docs.google.com",
    "drive.google.com",
    "calendar.google.com",
    "meet.google.com",
    "github.com",
    "gitlab.com",
    "twitter.com",
    "x.com",
    "linkedin.com",
    "youtube.com",
    "reddit.com",
    "stackoverflow.com",
    "notion.so",
    "slack.com",
    "figma.com",
    "chatgpt.com",
    "claude.ai",
    "facebook.com",
    "instagram.com",
    "messenger.com",
    "whatsapp.com",
    "discord.com",
    "grubble.app",
};

// clang-format off
// The lines are kept in English (the no-repeat rule compares them); the alien says them in
// the user's language.
const std::vector<std::string> ReactionEngine::firstTimeLines = {
    QT_TRANSLATE_NOOP("ReactionEngine", "hmm… what's this one about"),
    QT_TRANSLATE_NOOP("ReactionEngine", "new flavor"),
    QT_TRANSLATE_NOOP("ReactionEngine", "never seen this before"),
    QT_TRANSLATE_NOOP("ReactionEngine", "this one feels different"),
    QT_TRANSLATE_NOOP("ReactionEngine", "you found something"),
};
const std::vector<std::string> ReactionEngine::repeatLines = {
    QT_TRANSLATE_NOOP("ReactionEngine", "again?"),
    QT_TRANSLATE_NOOP("ReactionEngine", "this one again…"),
    QT_TRANSLATE_NOOP("ReactionEngine", "you like this place"),
    QT_TRANSLATE_NOOP("ReactionEngine", "we've been here before"),
    QT_TRANSLATE_NOOP("ReactionEngine", "you keep coming back"),
};
const std::vector<std::string> ReactionEngine::patternLines = {
    QT_TRANSLATE_NOOP("ReactionEngine", "you've been on this for a while"),
    QT_TRANSLATE_NOOP("ReactionEngine", "this is becoming a pattern"),
    QT_TRANSLATE_NOOP("ReactionEngine", "you're circling something"),
    QT_TRANSLATE_NOOP("ReactionEngine", "still thinking about this?"),
    QT_TRANSLATE_NOOP("ReactionEngine", "this keeps showing up"),
};
const std::vector<std::string> ReactionEngine::timeCallbackLines = {
    QT_TRANSLATE_NOOP("ReactionEngine", "you came back to this"),
    QT_TRANSLATE_NOOP("ReactionEngine", "this again… after a while"),
    QT_TRANSLATE_NOOP("ReactionEngine", "you didn't forget this one"),
    QT_TRANSLATE_NOOP("ReactionEngine", "still on your mind?"),
};
const std::vector<std::string> ReactionEngine::playfulLines = {
    QT_TRANSLATE_NOOP("ReactionEngine", "i'll remember this one"),
    QT_TRANSLATE_NOOP("ReactionEngine", "this tastes familiar"),
    QT_TRANSLATE_NOOP("ReactionEngine", "hmm… interesting choice"),
    QT_TRANSLATE_NOOP("ReactionEngine", "this one lingers"),
};
// clang-format on

const char* ReactionEngine::bucketName(Bucket bucket) {
    switch (bucket) {
        case Bucket::firstTime:
            return "firstTime";
        case Bucket::repeatVisit:
            return "repeatVisit";
        case Bucket::pattern:
            return "pattern";
        case Bucket::timeCallback:
            return "timeCallback";
        case Bucket::playful:
            return "playful";
    }
    return "";
}

ReactionEngine::ReactionEngine(DatabaseManager& store, RandomSource& random)
    : store_(store), random_(random) {}

std::optional<ReactionEngine::Reaction> ReactionEngine::reactionForLatest(Moment now) {
    // Overlapping feeds each ask for an evaluation; one at a time keeps the gap and the
    // no-repeat rule true, and the random source is not shared across threads.
    std::lock_guard lock(evaluating_);

    // A time before the last reaction means the clock was set back: that is no reason to stay
    // quiet until it catches up.
    if (lastReactionAt_ && now >= *lastReactionAt_ &&
        now - *lastReactionAt_ < std::chrono::duration<double>(minGapSeconds)) {
        return std::nullopt;
    }

    // A store that cannot be read just keeps the alien quiet for this feed.
    auto listed = store_.recentTabs(kLookBack);
    if (!listed || listed->empty()) {
        return std::nullopt;
    }
    const std::vector<TabRecord>& tabs = listed.value();

    const std::string subject = siteDomain(tabs.front().domain);
    const bool common = commonDomains.contains(subject);

    int earlier = 0;
    std::optional<Moment> latestEarlier;  // the newest earlier tab of the same site
    for (size_t i = 1; i < tabs.size(); ++i) {
        if (siteDomain(tabs[i].domain) == subject) {
            if (earlier == 0) {
                latestEarlier = tabs[i].savedAt;
            }
            ++earlier;
        }
    }
    const double days =
        latestEarlier ? std::chrono::duration<double>(now - *latestEarlier).count() / kSecondsPerDay
                      : 0.0;

    auto draw = [this] { return random_.uniform(0, 1); };
    enum class Step { repeat, firstTime, playful };
    Step step;
    if (common) {
        step = earlier > 0 ? Step::playful : Step::firstTime;
    } else {
        if (earlier > 0 && days > 1 && draw() < 0.5) {
            return fire(Bucket::timeCallback, timeCallbackLines, now);
        }
        if (earlier >= 3) {
            if (draw() < 0.4) {
                return fire(Bucket::pattern, patternLines, now);
            }
            step = Step::repeat;
        } else {
            step = earlier > 0 ? Step::repeat : Step::firstTime;
        }
    }

    if (step == Step::repeat) {
        if (draw() < 0.25) {
            return fire(Bucket::repeatVisit, repeatLines, now);
        }
    } else if (step == Step::firstTime) {
        if (draw() < 0.1) {
            return fire(Bucket::firstTime, firstTimeLines, now);
        }
    }
    if (draw() < 0.04) {
        return fire(Bucket::playful, playfulLines, now);
    }
    return std::nullopt;
}

std::optional<ReactionEngine::Reaction> ReactionEngine::fire(Bucket bucket,
                                                             const std::vector<std::string>& lines,
                                                             Moment at) {
    if (lines.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> candidates;
    for (const std::string& line : lines) {
        if (line != lastLine_) {
            candidates.push_back(line);
        }
    }
    // A table of one line that was just said still says it: better than going quiet.
    if (candidates.empty()) {
        candidates = lines;
    }
    const double r = random_.uniform(0, 1);
    const size_t index =
        std::min(candidates.size() - 1, static_cast<size_t>(std::max(0.0, r) * candidates.size()));
    lastReactionAt_ = at;
    lastLine_ = candidates[index];
    return Reaction{candidates[index], bucket};
}

}  // namespace grubble
