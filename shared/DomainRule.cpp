#include "shared/DomainRule.h"

namespace grubble {

std::string siteDomain(std::string_view host) {
    std::string domain(host);
    for (char& c : domain) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (domain.starts_with("www.")) {
        domain.erase(0, 4);
    }
    return domain;
}

}  // namespace grubble
