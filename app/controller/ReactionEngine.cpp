/*
 * Answers each request for a reaction with none. The line tables, the set of common domains and
 * the bucket names are all empty, and the moment and bucket passed in are not looked at. The
 * constructor still keeps the store, the random source and the time function, which nothing here
 * calls.
 */
#include "ReactionEngine.h"

#include "DatabaseManager.h"
#include "RandomSource.h"

namespace grubble {

const std::set<std::string> ReactionEngine::commonDomains;
const std::vector<std::string> ReactionEngine::firstTimeLines;
const std::vector<std::string> ReactionEngine::repeatLines;
const std::vector<std::string> ReactionEngine::patternLines;
const std::vector<std::string> ReactionEngine::timeCallbackLines;
const std::vector<std::string> ReactionEngine::playfulLines;

const char* ReactionEngine::bucketName(Bucket) {
    return "";
}

ReactionEngine::ReactionEngine(DatabaseManager& store, RandomSource& random,
                               std::function<Moment()> currentTime)
    : store_(store), random_(random), currentTime_(std::move(currentTime)) {}

std::optional<ReactionEngine::Reaction> ReactionEngine::reactionForLatest(Moment) {
    return std::nullopt;
}

std::optional<ReactionEngine::Reaction> ReactionEngine::fire(Bucket,
                                                             const std::vector<std::string>&) {
    return std::nullopt;
}

}  // namespace grubble
