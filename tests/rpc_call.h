// Test helpers: calling commands through the dispatcher (tableRPC.execute,
// which takes cs_main and the main wallet's lock as the server does) and
// looking at their replies.
#ifndef LUMORA_TESTS_RPC_CALL_H
#define LUMORA_TESTS_RPC_CALL_H

#include "json/json.h"
#include "rpc/table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

struct RPCCalls
{
    static json::Value Parse(const std::string& str)
    {
        json::Value value;
        EXPECT_TRUE(json::read_string(str, value)) << str;
        return value;
    }

    // The result of method with the parameters given as a JSON array text;
    // a thrown error object fails the test and gives null.
    static json::Value Call(const std::string& strMethod, const std::string& strParams)
    {
        return Call(strMethod, Parse(strParams).get_array());
    }
    static json::Value Call(const std::string& strMethod, const json::Array& params)
    {
        try {
            return tableRPC.execute(strMethod, params);
        } catch (const json::Object& objError) {
            ADD_FAILURE() << strMethod << ": " << json::write_string(objError, false);
        }
        return json::Value();
    }

    // The code and message of the error object of the call; (0, "") when it
    // succeeds.
    static std::pair<int64_t, std::string> ErrorOf(const std::string& strMethod, const std::string& strParams)
    {
        return ErrorOf(strMethod, Parse(strParams).get_array());
    }
    static std::pair<int64_t, std::string> ErrorOf(const std::string& strMethod, const json::Array& params)
    {
        try {
            tableRPC.execute(strMethod, params);
        } catch (const json::Object& objError) {
            return {json::find_value(objError, "code").get_int64(), json::find_value(objError, "message").get_str()};
        }
        return {0, ""};
    }

    // The member names of an object, in order, joined by ",".
    static std::string Keys(const json::Value& value)
    {
        std::string strKeys;
        for (const json::Pair& pair : value.get_obj())
            strKeys += (strKeys.empty() ? "" : ",") + pair.name;
        return strKeys;
    }
};

#endif // LUMORA_TESTS_RPC_CALL_H
