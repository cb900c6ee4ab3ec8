#pragma once

// A browser for web tests without a network: each navigation is recorded and
// answered at once by the test's answer function (the blank page gives an
// empty body).

#include "web/web_browser.h"

#include <QStringList>

#include <functional>

namespace qvn::test {

class FakeBrowser : public WebBrowser {
public:
    // The body for a URL; called once per navigation.
    std::function<QString(const QString& url)> answer;
    QStringList navigations;

    void Navigate2(const QString& target) override {
        setLocation(target);
        navigations << target;
        body_ = Is_Blank_Target(target) || !answer ? QString() : answer(target);
        emit navigationComplete();
    }
    bool Busy() const override { return false; }
    QString BodyText() override { return body_; }
    void Stop() override {}

    // The requests made (navigations other than the blank page).
    QStringList requests() const {
        QStringList out;
        for (const QString& n : navigations)
            if (!Is_Blank_Target(n)) out << n;
        return out;
    }

private:
    QString body_;
};

} // namespace qvn::test
