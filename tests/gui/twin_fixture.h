// Test helper: the test twin of lumora-qt (tests/lumora_qt_twin.cpp) as a
// process, with its two channels: the dump of the wallet views a request
// file asks for, and the scripted user that plays steps on the window
// (tests/lumora_qt_twin_user.h gives the steps' form).
#ifndef LUMORA_TESTS_GUI_TWIN_FIXTURE_H
#define LUMORA_TESTS_GUI_TWIN_FIXTURE_H

#include "fixture_chain.h"
#include "lumora_qt_process.h"

#include "crypto/key.h"
#include "script/base58.h"

#include "../tools/fixture_keys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class CLumoraQtTwinTest : public CLumoraQtTest
{
protected:
    // The twin runs on the test network: addresses and key texts the test
    // makes are of that network too.
    void SetUp() override
    {
        CLumoraQtTest::SetUp();
        SetTestNetwork(true);
        m_strDump = (DataDir() / "views.json").string();
    }

    void TearDown() override
    {
        SetTestNetwork(false);
        CLumoraQtTest::TearDown();
    }

    std::unique_ptr<CLumoradProcess> LaunchTwin(bool fLoadChain = true, const std::vector<std::string>& vExtra = {})
    {
        return Launch(LUMORA_QT_TWIN, QtArgs(vExtra, fLoadChain), {"LUMORA_TWIN_DUMP=" + m_strDump});
    }

    // The dump the twin writes for a request (empty when none comes).
    QJsonObject RequestDump()
    {
        const std::string strRequest = m_strDump + ".request";
        std::filesystem::remove(m_strDump);
        std::ofstream(strRequest).close();
        if (!WaitForNode([&] { return !std::filesystem::exists(strRequest); }))
            return QJsonObject();
        return ReadDump();
    }

    QJsonObject ReadDump() const { return ReadJson(m_strDump); }

    // Plays steps as the twin's user and waits until they are done; the
    // result (empty when it never came within nTimeoutMs). A failed step
    // fails the test with the twin's reason.
    QJsonObject Play(const QJsonArray& steps, int nTimeoutMs = 120000)
    {
        const std::string strResult = m_strDump + ".result";
        std::filesystem::remove(strResult);
        {
            std::ofstream file(m_strDump + ".script.part");
            file << QJsonDocument(steps).toJson().toStdString();
        }
        std::filesystem::rename(m_strDump + ".script.part", m_strDump + ".script");
        QJsonObject result;
        WaitForNode(
            [&] {
                result = ReadJson(strResult);
                return result.value(QStringLiteral("done")).toBool();
            },
            nTimeoutMs);
        EXPECT_TRUE(result.value(QStringLiteral("done")).toBool()) << "the script did not end";
        EXPECT_EQ(result.value(QStringLiteral("failed")).toInt(-1), -1)
            << result.value(QStringLiteral("error")).toString().toStdString();
        return result;
    }

    // Play's steps from JSON text.
    QJsonObject Play(const char* pszSteps, int nTimeoutMs = 120000)
    {
        return Play(QJsonDocument::fromJson(pszSteps).array(), nTimeoutMs);
    }

    // The text a step of the result gave.
    static std::string StepText(const QJsonObject& result, int nStep)
    {
        for (const QJsonValue& value : result.value(QStringLiteral("results")).toArray())
            if (value.toObject().value(QStringLiteral("step")).toInt() == nStep)
                return value.toObject().value(QStringLiteral("text")).toString().toStdString();
        return std::string();
    }

    static QJsonObject ReadJson(const std::string& strPath)
    {
        QFile file(QString::fromStdString(strPath));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static std::string ReadText(const std::string& strPath)
    {
        std::ifstream file(strPath);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // The wallet import form of fixture key nKey.
    static std::string FixtureSecret(int nKey)
    {
        bool fCompressed = false;
        const CKeySecret secret = FixtureKey(nKey).GetSecret(fCompressed);
        return CDravelSecret(secret, fCompressed).ToString();
    }

    std::string m_strDump;
};

#endif // LUMORA_TESTS_GUI_TWIN_FIXTURE_H
