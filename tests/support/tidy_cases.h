#pragma once
// The lines of a messy proxy list and what tidying makes of each: the one table that the rule's
// own test and the console program's --tidy test both go through. "PORT" stands for a port that
// a test fills in (the console's test points it at a proxy of its own); every host is loopback.

#include <optional>
#include <string>
#include <vector>

namespace testbed {

struct TidyCase {
    const char* name;
    std::string line;
    std::optional<std::string> tidied; // nothing: the line is dropped
};

inline const std::vector<TidyCase>& TidyCases()
{
    static const std::vector<TidyCase> cases = {
        {"PlainAddressStays", "127.0.0.1:PORT", "127.0.0.1:PORT"},
        {"EmptyLineGoes", "", std::nullopt},
        {"BlankLineGoes", " \t ", std::nullopt},
        {"HashCommentGoes", "# 我的代理", std::nullopt},
        {"SlashCommentGoes", "// 来自某网站", std::nullopt},
        {"SemicolonCommentGoes", "; 更新于今天", std::nullopt},
        {"IndentedCommentGoes", "   # note", std::nullopt},
        {"NoteAfterAddress", "127.0.0.1:PORT  # 香港 高匿", "127.0.0.1:PORT"},
        {"NoteWithoutHash", "127.0.0.1:PORT 高匿 香港", "127.0.0.1:PORT"},
        {"NoteRightAfterPort", "127.0.0.1:PORT#香港", "127.0.0.1:PORT"},
        {"SpacesAround", "  127.0.0.1:PORT  ", "127.0.0.1:PORT"},
        {"PortAfterSpace", "127.0.0.1 PORT", "127.0.0.1:PORT"},
        {"PortAfterTab", "127.0.0.1\tPORT", "127.0.0.1:PORT"},
        {"PortColumnThenNote", "127.0.0.1\tPORT\tHTTP\t香港", "127.0.0.1:PORT"},
        {"UrlKeepsScheme", "http://127.0.0.1:PORT/ 备用", "http://127.0.0.1:PORT/"},
        {"CredentialsKept", "http://user:pa55@127.0.0.1:PORT  # 付费",
         "http://user:pa55@127.0.0.1:PORT"},
        {"CredentialsAfterPortKept", "127.0.0.1:PORT:user:pa55 备注", "127.0.0.1:PORT:user:pa55"},
        {"SocksSchemeKept", "socks5h://127.0.0.1:PORT\t1ms", "socks5h://127.0.0.1:PORT"},
        {"Ipv6InBrackets", "[::1]:PORT # 本机", "[::1]:PORT"},
        {"BareIpv6WithPortColumn", "::1 PORT", "[::1]:PORT"},
        {"LabelBeforeAddress", "香港 127.0.0.1:PORT", "127.0.0.1:PORT"},
        {"UnreadableLineStays", "不是代理", "不是代理"},
        {"HostWithoutPortStays", "127.0.0.1 香港", "127.0.0.1 香港"},
    };
    return cases;
}

// `text` with every "PORT" replaced by `port`.
inline std::string WithPort(std::string text, const std::string& port)
{
    for (std::size_t at; (at = text.find("PORT")) != std::string::npos;)
        text.replace(at, 4, port);
    return text;
}

} // namespace testbed
