// A peer sends texts over loopback to a real Comment's text while the instance's thread reads
// it, saves it, edits it and runs its turns: the receive thread only queues the texts, so every
// reader sees a whole text, and the last text sent is the one that stays. Built with
// ThreadSanitizer (scripts/tsan.sh) it also reports any access the threads share without order.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/DorvelGroup.h"
#include "modules/control/DorvelComment.h"
#include "osc/OSCPacket.h"
#include "osc/OSCServer.h"
#include "registry/Factory.h"
#include "tests/engine/InstanceTestSupport.h"

namespace quorel::test {
namespace {

constexpr int texts = 2000;

class Arrivals : public OSCCallback {
public:
    void executeCommand(const std::string&, const std::vector<OSCArgument>&) override {
        std::lock_guard<std::mutex> hold(lock);
        arrived = true;
        wake.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> hold(lock);
        return wake.wait_for(hold, std::chrono::seconds(10), [&] { return arrived; });
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool arrived = false;
};

void sendText(int fd, uint16_t port, const std::string& address, const char* text) {
    OSCPacketBuffer packet;
    packet.openBundle(OSCTimeTag::immediately());
    packet.writeMessage(address.c_str(), text != nullptr ? std::vector<OSCOutArgument>{OSCOutArgument::ofText(text)}
                                                         : std::vector<OSCOutArgument>{});
    packet.closeBundle();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, packet.data(), packet.getPacketSize(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// A text one of the threads wrote: "osc " or "edit " and a number, or the empty start.
bool whole(const std::string& text) {
    for (const char* prefix : {"osc ", "edit "}) {
        const std::string start(prefix);
        if (text.rfind(start, 0) == 0 && text.size() > start.size() &&
            text.find_first_not_of("0123456789", start.size()) == std::string::npos)
            return true;
    }
    return text.empty();
}

class OSCTextThreadStress : public InstanceFixture {
protected:
    void SetUp() override {
        writeConfigInt("OSC.serverPortPlugin", 0);  // the kernel picks a free port
        OSCServer::instance()->start();
        ASSERT_TRUE(OSCServer::instance()->hasReceiveThread());
    }
    void TearDown() override { OSCServer::destroy(); }
};

TEST_F(OSCTextThreadStress, TextsFromOSCWhileTheInstanceReadsSavesAndEditsThem) {
    OSCServer* server = OSCServer::instance();
    DorvelInstance& instance = makeInstance();
    DorvelGroup outer(nullptr);
    std::unique_ptr<Dorvel> comment(Factory::instance()->newInstance(&instance, "com.quorel.Comment", "S_text"));
    ASSERT_NE(comment, nullptr);
    comment->setName("Stressed");
    comment->setParentGroup(&outer);
    Parameter* text = comment->getParameter(DorvelComment::idComment);
    server->addParameter(text);
    std::string address;
    for (const std::string& leaf : server->getMethodNames(comment->getUID()))
        if (leaf.rfind("Comment", 0) == 0) address = server->getAddress(comment->getUID(), leaf);
    ASSERT_FALSE(address.empty());
    Arrivals last;
    ASSERT_TRUE(server->addAddressListener("last", &last));
    const uint16_t port = server->getPort();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);

    std::atomic<bool> sent{false};
    std::thread peer([&] {
        for (int k = 0; k < texts; ++k) {
            sendText(fd, port, address, ("osc " + std::to_string(k)).c_str());
            if (k % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sent.store(true);
    });
    int broken = 0;
    for (int k = 0; !sent.load() || k < 200; ++k) {
        const std::string shown = text->getStringValue();
        std::string stored;
        StoredValueText(*text).get(stored);
        if (!whole(shown) || !whole(stored)) ++broken;
        if (k % 16 == 0) {
            comment->setParameterValue(text, "edit " + std::to_string(k));
            comment->fireParameterUpdate(text, true);
        }
        if (k % 4 == 0) instance.onBeat();
    }
    peer.join();
    sendText(fd, port, address, "osc 999999");
    sendText(fd, port, "/last", nullptr);
    ASSERT_TRUE(last.wait());
    instance.onBeat();
    EXPECT_EQ(text->getStringValue(), "osc 999999");
    EXPECT_EQ(broken, 0);

    ::close(fd);
    server->removeAddressListener("last", &last);
    server->removeParameter(text);
    comment->setParentGroup(nullptr);
}

}  // namespace
}  // namespace quorel::test
