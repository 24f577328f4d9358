#pragma once

#include <string>
#include <string_view>

namespace grubble {

// The domain a link is filed and compared under: its host, lower-case, with one leading "www."
// removed. "WWW.News.Example.com" is "news.example.com"; "www.www.example.com" is
// "www.example.com"; a "www." further in stays. Hosts come from a URL parser, so lower-casing
// ASCII is enough.
std::string siteDomain(std::string_view host);

}  // namespace grubble
