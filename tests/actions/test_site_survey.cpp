/*
 * Checks the site survey scan against a fake device whose three callbacks record each clear and
 * send and report, on every poll, whether an answer has come. The tests pin the tick limit, how an
 * answer or a stopped wait ends RunSiteSurvey, and that a second Start repeats the clear and send.
 * They also pin the lookup helpers for security text, signal image and sort order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/SiteSurvey.h"

namespace {

struct FakeDevice {
    std::vector<std::string> calls;
    int answerAfterTicks = -1;  // -1: never
    int ticks = 0;
    SurveyIo Io() {
        return {[this] { calls.push_back("clear"); },
                [this] {
                    calls.push_back("send");
                    // A send restarts the count, so answerAfterTicks counts polls since the latest
                    // send, not since construction.
                    ticks = 0;
                },
                [this] {
                    // Each poll counts one tick; with answerAfterTicks 3, the third poll after a
                    // send is the first to report an answer.
                    ++ticks;
                    return answerAfterTicks >= 0 && ticks >= answerAfterTicks;
                }};
    }
};

TEST(SiteSurvey, NoAnswerEndsAfterThirtyTicks) {
    FakeDevice dev;
    CSiteSurvey s(dev.Io());
    s.Start();
    int ended = 0;
    for (int i = 1; i <= 40; ++i)
        if (s.Tick()) ended = i;
    // With no answer, the default limit ends the scan on tick 30, and Tick calls 31 to 40 return
    // false because the scan is no longer running.
    EXPECT_EQ(ended, 30);
    EXPECT_FALSE(s.Running());
    EXPECT_FALSE(s.Answered());
    // One Start gives exactly one clear followed by one send; ticking adds no device calls.
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"clear", "send"}));
}

TEST(SiteSurvey, AnswerEndsTheScanAtThatTick) {
    FakeDevice dev;
    dev.answerAfterTicks = 3;
    CSiteSurvey s(dev.Io());
    int waits = 0;
    EXPECT_TRUE(RunSiteSurvey(s, [&](int ms) {
        EXPECT_EQ(ms, 1000);
        ++waits;
        return true;
    }));
    // Three waits of 1000 ms each, one for each poll it took to see the answer on the third tick.
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(s.Ticks(), 3);
}

TEST(SiteSurvey, RestartClearsAndAsksAgain) {
    FakeDevice dev;
    // The second constructor argument lowers the tick limit to 5.
    CSiteSurvey s(dev.Io(), 5);
    s.Start();
    s.Tick();
    s.Tick();
    s.Start();
    EXPECT_EQ(s.Ticks(), 0);
    EXPECT_EQ(dev.calls, (std::vector<std::string>{"clear", "send", "clear", "send"}));
    int ended = 0;
    for (int i = 1; i <= 10; ++i)
        if (s.Tick()) ended = i;
    EXPECT_EQ(ended, 5);
}

TEST(SiteSurvey, StoppedWaitEndsTheRun) {
    FakeDevice dev;
    CSiteSurvey s(dev.Io());
    int waits = 0;
    // The fourth wait returns false, which ends the run with false before the tick limit is
    // reached.
    EXPECT_FALSE(RunSiteSurvey(s, [&](int) { return ++waits < 4; }));
    EXPECT_EQ(waits, 4);
}

TEST(SiteSurveyTexts, SecurityTextsAndSignalImages) {
    const std::vector<std::string> texts = {"None",
                                            "WEP",
                                            "WPA-PSK/AES",
                                            "WPA-PSK/TKIP",
                                            "WPA2-PSK/AES",
                                            "WPA2-PSK/TKIP",
                                            "WPA2-PSK/TKIP&AES",
                                            "WPA/WPA2-PSK/AES",
                                            "WPA/WPA2-PSK/TKIP",
                                            "WPA/WPA2-PSK/TKIP&AES"};
    for (int code = 0; code < 10; ++code) EXPECT_EQ(SurveySecurityText(code), texts[code]);
    // Any code of 10 or more gives the same fallback text.
    EXPECT_EQ(SurveySecurityText(10), "WPA-PSK/TKIP&AES");
    EXPECT_EQ(SurveySecurityText(77), "WPA-PSK/TKIP&AES");

    struct {
        int dbm, image;
    } signals[] = {{-100, 1}, {-75, 1}, {-74, 3}, {-60, 3}, {-59, 5}, {-10, 5}};
    for (const auto& c : signals)
        EXPECT_EQ(SignalImage(static_cast<uint8_t>(static_cast<int8_t>(c.dbm))), c.image) << c.dbm;
}

TEST(SiteSurveyTexts, SortBySignalStrongestFirst) {
    std::vector<config_otherwl_basic> list(4);
    const int dbm[4] = {-80, -40, -60, -40};
    for (int i = 0; i < 4; ++i) {
        // The int8_t then uint8_t cast stores -40 as byte 216, and SignalDbm turns it back into
        // -40.
        list[i].signal = static_cast<uint8_t>(static_cast<int8_t>(dbm[i]));
        list[i].mac[5] = static_cast<uint8_t>(10 - i);
    }
    SortBySignal(list);
    EXPECT_EQ(SignalDbm(list[0].signal), -40);
    EXPECT_EQ(list[0].mac[5], 7);  // equal signal: lower MAC first
    EXPECT_EQ(SignalDbm(list[1].signal), -40);
    EXPECT_EQ(SignalDbm(list[2].signal), -60);
    EXPECT_EQ(SignalDbm(list[3].signal), -80);
    EXPECT_EQ(SurveySortKey(5), 4);
    EXPECT_EQ(SurveySortKey(3), 0);
    EXPECT_EQ(SurveySortKey(0), 1);
}

}  // namespace
