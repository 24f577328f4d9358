#include "shared/DomainRule.h"

#include <gtest/gtest.h>

namespace grubble {
namespace {

TEST(DomainRuleTest, LowerCaseWithOneLeadingWwwRemoved) {
    const struct {
        const char* host;
        const char* domain;
    } cases[] = {
        {"example.com", "example.com"},
        {"WWW.Example.COM", "example.com"},
        {"www.news.www.example.com", "news.www.example.com"},
        {"www.www.example.com", "www.example.com"},
        {"blog.www.example.com", "blog.www.example.com"},
        {"wwwexample.com", "wwwexample.com"},
        {"www.", ""},
        {"", ""},
        {"xn--bcher-kva.example", "xn--bcher-kva.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(siteDomain(c.host), c.domain) << c.host;
    }
}

}  // namespace
}  // namespace grubble
