#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/DateText.h"

namespace grubble {

class DatabaseManager;
class RandomSource;

// Decides whether the alien says a short line after a tab is eaten, and which, from the last 50
// saved tabs: surprise at a new site, recognition of a repeated one, a pattern, a callback to
// something fed days ago, or rarely a playful line. Quiet most of the time; never the same line
// twice in a row. Evaluations may be asked for from any thread; they run one at a time.
class ReactionEngine {
public:
    enum class Bucket { firstTime, repeatVisit, pattern, timeCallback, playful };
    struct Reaction {
        std::string line;
        Bucket bucket;
        bool operator==(const Reaction&) const = default;
    };

    static constexpr double minGapSeconds = 6.0;
    static const std::set<std::string> commonDomains;
    static const std::vector<std::string> firstTimeLines;
    static const std::vector<std::string> repeatLines;
    static const std::vector<std::string> patternLines;
    static const std::vector<std::string> timeCallbackLines;
    static const std::vector<std::string> playfulLines;

    // The bucket's name as analytics carries it ("firstTime", "repeatVisit", ...).
    static const char* bucketName(Bucket bucket);

    // `random` is used only by this engine, under its lock.
    ReactionEngine(DatabaseManager& store, RandomSource& random);

    // A reaction to the newest saved tab at `now` (the feed's moment), or nothing. The quiet gap
    // runs from the `now` of the last reaction.
    std::optional<Reaction> reactionForLatest(Moment now);

private:
    // Lets the tests pick from a table of their own, which no evaluation could reach.
    friend struct ReactionEngineTestAccess;

    // Picks a line of `lines` said at `at`; nothing from an empty table.
    std::optional<Reaction> fire(Bucket bucket, const std::vector<std::string>& lines, Moment at);

    DatabaseManager& store_;
    RandomSource& random_;
    std::mutex evaluating_;
    std::optional<Moment> lastReactionAt_;
    std::optional<std::string> lastLine_;
};

}  // namespace grubble
