// The desktop's close of the main window while a question waits, as an X11
// window manager sends it (a WM_DELETE_WINDOW client message). The toolkit
// drops such a close to a window that a box blocks; only the program's own
// watch of the X11 events sees it. The other window tests run offscreen,
// where no such message exists, so this program starts its own X server
// (Xvfb) and runs there. Without Xvfb it is skipped.

#include "mainwindow/ui/form_fixture.h"
#include "services/ui/gui_user_io.h"
#include "services/ui/owned_window.h"

#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvn;

namespace {

// An X server of this program's own, on the first free display (Xvfb finds
// it and writes its number down a pipe), ended with the program.
class XServer {
public:
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    // The display's name (":N"), or empty with why in reason.
    std::string start(std::string& reason) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            reason = "Xvfb is not installed (scripts/setup.sh installs it)";
            return {};
        }
        int fds[2];
        if (pipe(fds) != 0) {
            reason = std::string("no pipe: ") + std::strerror(errno);
            return {};
        }
        const std::string program = xvfb.toStdString();
        const std::string fd = std::to_string(fds[1]);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                  "1024x768x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            reason = std::string("Xvfb could not be started: ") + std::strerror(errno);
            return {};
        }
        // The number comes once the server listens; the pipe closes without
        // it when the server fails.
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) {
            reason = "Xvfb ended without a display";
            return {};
        }
        return ":" + number;
    }

private:
    pid_t pid_ = -1;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_NONE);
    free(reply);
    return a;
}

// Sends window the window manager's close request, from a client of its own
// as a window manager would; no window manager need run.
bool sendDesktopClose(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_client_message_event_t ev;
    std::memset(&ev, 0, sizeof ev);
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask the event goes to the client that made the window.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                            reinterpret_cast<const char*>(&ev));
    // Waits for the server's answer, so that the event is on its way before
    // this client goes.
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    const bool sent = !error;
    free(error);
    xcb_disconnect(c);
    return sent && ev.type != XCB_NONE && ev.data.data32[0] != XCB_NONE;
}

using BlockedCloseTest = test::FormTest;

// A close from the desktop while a question waits, with the question and the
// main window minimized: the window stays open, and the question and the
// window come back so that the user sees what waits.
TEST_F(BlockedCloseTest, TheDesktopsCloseUnderAWaitingQuestionBringsItBack) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    GuiUserIo gui;
    gui.setMainWindow(form);
    setUserIo(&gui);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

    bool checked = false;
    QTimer::singleShot(0, form, [&] {
        QPointer<QWidget> box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        // The box ends with an answer whatever failed, so that nothing waits on it.
        const auto answer = qScopeGuard([box] {
            if (box)
                QTimer::singleShot(0, box, [box] {
                    if (box) static_cast<QDialog*>(box.data())->done(QDialog::Accepted);
                });
        });
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        box->showMinimized();
        form->showMinimized();
        ASSERT_TRUE(box->isMinimized() && form->isMinimized());
        ASSERT_TRUE(sendDesktopClose(xcb_window_t(form->winId())));
        EXPECT_TRUE(test::waitFor([&] { return box && !box->isMinimized(); }))
            << "the question stayed minimized";
        EXPECT_FALSE(form->isMinimized());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(box && box->isVisible());
        checked = true;
    });
    userIo().question("Overwrite?", QString(), MsgIcon::Question, 2, false, {"Yes", "No"}, 2);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(form->isVisible());
    setUserIo(&io);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    test::isolateEnvironment();
    XServer server; // outlives the application, which talks to it to the end
    std::string reason;
    const std::string display = server.start(reason);
    if (display.empty()) {
        std::printf("SKIPPED: the X11 close test needs an X server: %s\n", reason.c_str());
        return 77;
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY"); // the private server asks for no cookie
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
    QApplication app(argc, argv);
    Watch_Blocked_Closes();
    const int result = RUN_ALL_TESTS();
    test::keepGraphicsDriversLoaded();
    return test::finishRun(result);
}
