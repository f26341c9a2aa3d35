// Test helper: scripts written as text, and stack items as hex.
//
// Tokens, separated by blanks:
//   decimal number   push_int64 (so -1 and 1..16 are the small-number opcodes)
//   [hex]            push of those bytes in the shortest form
//   0xhex            the raw bytes, as written
//   OP_NAME          the opcode of that name
// An unknown token fails the calling test through ADD_FAILURE.
#ifndef LUMORA_TESTS_SCRIPT_ASM_H
#define LUMORA_TESTS_SCRIPT_ASM_H

#include "primitives/script.h"
#include "script/interpreter.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace scriptasm {

inline CScript Asm(const std::string& strText)
{
    CScript script;
    std::istringstream in(strText);
    std::string tok;
    while (in >> tok) {
        if (tok.size() >= 2 && tok.front() == '[' && tok.back() == ']') {
            script << ParseHex(tok.substr(1, tok.size() - 2));
        } else if (tok.rfind("0x", 0) == 0) {
            const std::vector<unsigned char> vch = ParseHex(tok.substr(2));
            script.insert(script.end(), vch.begin(), vch.end());
        } else if (tok.rfind("OP_", 0) == 0) {
            bool fFound = false;
            for (int op = 0x4f; op <= 0xff && !fFound; op++) {
                if (tok == GetOpName(static_cast<opcodetype>(op))) {
                    script << static_cast<opcodetype>(op);
                    fFound = true;
                }
            }
            if (!fFound)
                ADD_FAILURE() << "unknown opcode " << tok;
        } else {
            char* pEnd = nullptr;
            const long long n = std::strtoll(tok.c_str(), &pEnd, 10);
            if (pEnd == tok.c_str() || *pEnd != '\0')
                ADD_FAILURE() << "bad token " << tok;
            script.push_int64(n);
        }
    }
    return script;
}

// The stack as hex items separated by single blanks, bottom first; an empty
// item shows as "''".
inline std::string StackText(const std::vector<valtype>& stack)
{
    std::string str;
    for (const valtype& item : stack) {
        if (!str.empty())
            str += ' ';
        str += item.empty() ? std::string("''") : HexStr(item);
    }
    return str;
}

} // namespace scriptasm

#endif // LUMORA_TESTS_SCRIPT_ASM_H
