#include "shell/opener_rule.h"

#include <gtest/gtest.h>

namespace quorvalent {
namespace {

TEST(OpenerRuleTest, OnlyWebMailAndPhoneAddressesAreOpened) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://example.com/a?b=c#d", true},
        {"http://127.0.0.1:8080/", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com?subject=hi", true},
        {"tel:+86-10-1234-5678", true},
        {"file:///etc/passwd", false},
        {"FILE:///home", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"ftp://example.com/", false},
        {"smb://server/share", false},
        {"quorvalent://localhost/index.html", false},
        {"vscode://file/etc/passwd", false},
        {"/etc/passwd", false},
        {"example.com", false},
        {"--help", false},
        {"", false},
        {"https://exa mple.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(opener_allows(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace quorvalent
