// The network device as an engine: started by the base from its configuration, ticked by it, and
// the owner of every session and server, which it deletes on the first tick after their close time.
#include "ka_net_device_std.h"

#include <gtest/gtest.h>

#include "ka_base.h"
#include "ka_engine.h"
#include "ka_ini.h"
#include "ka_memory_manager.h"
#include "ka_net_device_fixture.h"
#include "ka_net_server_tcp.h"

namespace ka_net {
namespace {

// Checks the concrete network device from two sides: the NetDeviceEngineTest cases let the base
// start it or call Startup by hand, while the NetDeviceTest cases use the device the fixture
// provides. Deletion takes two steps: Close only sets a close time, and a later Tick removes the
// session once the clock has passed it. The fixture cases set that clock themselves through
// g_netTestNow and Advance, so they can stop on an exact millisecond count; the engine case has to
// sleep.
class NetDeviceTest : public NetDeviceFixture {};

// No leak report file from a base the tests start.
[[maybe_unused]] const bool g_noLeakReport = [] {
  // Runs during static initialization, before gtest starts a test. The manager is initialized
  // first because the next line sets the flag on it.
  ka_base::kaMemoryManagerInit();
  ka_base::kaGetMemoryManager()->SetDumpMemLeak(false);
  return true;
}();

TEST(NetDeviceEngineTest, TheBaseStartsAndTicksItFromItsConfiguration) {
  // The entry's key, "net", is the name FindEngine looks up below, and its last part is the class
  // name the engine's type must report.
  ASSERT_TRUE(ka_base::kaBaseInit("+[base.engine]\nnet=local,KA_NetDeviceStd\n", nullptr, 0))
      << ka_base::kaGetLastBaseError();
  ka_base::KaBase* base = ka_base::kaGetBase();
  ka_base::KaEngine* engine = ka_base::FindEngine(*base->GetEngineList(), "net");
  ASSERT_NE(engine, nullptr);
  EXPECT_STREQ(engine->GetClassType()->GetName(), "KA_NetDeviceStd");
  EXPECT_TRUE(engine->GetClassType()->IsKindOf(&KA_NetDevice::s_classType));
  auto* device = static_cast<KA_NetDeviceStd*>(engine);
  EXPECT_FALSE(kaNetLogFlag());

  // The base's tick reaches the device: a closed session goes once the clock has moved on.
  KA_NetClient* client = device->CreateClient(kNetTypeTcp);
  ASSERT_NE(client, nullptr);
  client->Close(0);
  // Close(0) makes the current time the close time, so a tick within the same millisecond must
  // keep the session. Sleeping lets the clock move on, and the limit of 100 rounds turns a device
  // that is never ticked into a failed count instead of a hang.
  for (int i = 0; i < 100 && device->GetClientCount() > 0; ++i) {
    platform::SleepMs(1);
    base->Tick();
  }
  EXPECT_EQ(device->GetClientCount(), 0u);
  ka_base::kaBaseRelease();
}

TEST(NetDeviceEngineTest, TheAbstractDeviceCannotBeMade) {
  NetLogCapture log;
  ka_base::KaClassType* type = ka_base::KaClassType::Find("KA_NetDevice");
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetParent()->GetName(), "KaEngine");
  // The abstract class is registered and can be found by name, yet creating it must give null and
  // a log line.
  EXPECT_EQ(type->CreateObject(), nullptr);
  EXPECT_TRUE(log.Has("Cannot instanciate abstract class KA_NetDevice."));
}

TEST(NetDeviceEngineTest, StartupReadsTheLogFlag) {
  struct Case {
    const char* config;
    bool logs;
  };
  const Case cases[] = {{"[net]\nlog=true\n", true}, {"[net]\nlog=off\n", false}, {"[other]\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // Declared before the device, so the capture outlives it and also receives what Shutdown
    // writes.
    NetLogCapture log;
    ka_base::KaIni ini;
    ASSERT_TRUE(ini.LoadFromBuffer(c.config));
    KA_NetDeviceStd device;
    char error[128] = {};
    ASSERT_TRUE(device.Startup(&ini, error, sizeof error));
    EXPECT_EQ(kaNetLogFlag(), c.logs);
    KA_NetDeviceInfo info;
    EXPECT_EQ(device.GetInfo(&info), &info);
    EXPECT_EQ(info.version, 110);
    EXPECT_EQ(info.fdSetSize, 64);
    EXPECT_GT(info.sendBufferSize, 0);
    EXPECT_GT(info.recvBufferSize, 0);
    // Comes before the comparison because the last expected line is the exit message.
    device.Shutdown();
    if (c.logs) {
      // Comparing the whole list also catches extra or reordered lines. The buffer sizes are not
      // fixed here, so their text is built from what GetInfo returned.
      EXPECT_EQ(
          log.lines(),
          (std::vector<std::string>{
              "net device startup ok\n", "\tFDSetSize       = 64\n", "\tVersion         = 110\n",
              "\tSendBufferSize  = " + std::to_string(info.sendBufferSize) + "\n",
              "\tRecvBufferSize  = " + std::to_string(info.recvBufferSize) + "\n", "net device exit ok\n"}));
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
  // The flag is set through a free function and not through a device, so it is switched off for
  // the tests that follow.
  kaNetSetLogFlag(false);
}

TEST_F(NetDeviceTest, OnlyTcpSessionsAndServers) {
  for (int type : {0, kNetTypeUdp, 3}) {
    EXPECT_EQ(device.CreateClient(type), nullptr);
    EXPECT_EQ(device.CreateServer(type), nullptr);
  }
  // A refused type must not leave an entry in either list.
  EXPECT_EQ(device.GetClientCount(), 0u);
  EXPECT_EQ(device.GetServerCount(), 0u);
  auto* client = static_cast<KA_NetClientTcp*>(device.CreateClient(kNetTypeTcp));
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->GetDevice(), &device);
  EXPECT_EQ(client->GetState(), kNetStateIdle);
  EXPECT_STREQ(device.GetName(), "net");
  EXPECT_TRUE(device.WantsTick());
}

TEST_F(NetDeviceTest, AddressTexts) {
  // The first octet sits in the top byte: 192, 168, 0, 7 are C0, A8, 00, 07.
  EXPECT_EQ(device.StringToIp("192.168.0.7"), 0xC0A80007u);
  EXPECT_EQ(device.StringToIp("no address"), 0xFFFFFFFFu);
  EXPECT_STREQ(device.IpToString(0x7F000001u), "127.0.0.1");
  EXPECT_STREQ(device.IpToString(0xC0A80007u), "192.168.0.7");
}

TEST_F(NetDeviceTest, ClosedSessionsGoOnTheFirstTickAfterTheirCloseTime) {
  // Close times just before the 32-bit counter wraps, one of them landing on 0 itself.
  struct Case {
    uint32_t now;
    uint32_t delay;
  };
  // 0xFFFFFFF0 + 100 wraps to 84, and 0xFFFFFF9C + 100 wraps to exactly 0, which must still count
  // as a pending close. In the last case the close time is the highest value, and the clock itself
  // wraps to 0 on the final Advance(1).
  const Case cases[] = {
      {1000000, 0}, {1000000, 500}, {0xFFFFFFF0u, 100}, {0xFFFFFF9Cu, 100}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    g_netTestNow = c.now;
    ClientEvents events;
    KA_NetClient* client = NewClient(&events);
    client->Close(c.delay);
    EXPECT_TRUE(client->IsClosePending());
    Advance(c.delay);
    device.Tick(0);
    EXPECT_EQ(device.GetClientCount(), 1u) << "deleted while the clock still shows the close time";
    EXPECT_FALSE(client->IsCloseDue());
    Advance(1);
    // Has to be asked before the tick, which deletes the client and leaves the pointer dangling.
    EXPECT_TRUE(client->IsCloseDue());
    device.Tick(0);
    EXPECT_EQ(device.GetClientCount(), 0u);
    // A close the owner asked for itself is not reported back to it.
    EXPECT_TRUE(events.events.empty());
  }
}

// An owner that makes a new session when its session ends, from inside the device's tick.
struct Replacer : ClientEvents {
  void OnClose(KA_NetClient* client, int32_t reason) override {
    ClientEvents::OnClose(client, reason);
    made = device->CreateClient(kNetTypeTcp);
  }
  KA_NetDevice* device = nullptr;
  KA_NetClient* made = nullptr;
};

TEST_F(NetDeviceTest, SessionsMadeInsideTheTickJoinTheList) {
  RawListener listener;
  Replacer owner;
  owner.device = &device;
  KA_NetClient* client = NewClient(&owner);
  ASSERT_TRUE(client->Connect("127.0.0.1", listener.Port()));
  RawConnection peer = listener.Accept([this] { Pump(); });
  peer.Close();
  ASSERT_TRUE(TickUntil([&] { return owner.made != nullptr; }));
  // The ended session is still listed beside its replacement, since its close time has not passed
  // yet. One millisecond later only the new one remains.
  EXPECT_EQ(device.GetClientCount(), 2u);
  Advance(1);
  device.Tick(0);
  EXPECT_EQ(device.GetClientCount(), 1u);
}

TEST_F(NetDeviceTest, ShutdownDeletesEverythingStillListed) {
  RawListener listener;
  ClientEvents events;
  KA_NetClient* client = NewClient(&events);
  ASSERT_TRUE(client->Connect("127.0.0.1", listener.Port()));
  KA_NetServer* server = device.CreateServer(kNetTypeTcp);
  ServerEvents serverEvents;
  // Port 0 lets the system choose a free port, which GetLocalAddress then reports.
  ASSERT_TRUE(server->Listen("127.0.0.1", 0, &serverEvents));
  uint16_t port = 0;
  ASSERT_TRUE(static_cast<KA_NetServerTcp*>(server)->GetLocalAddress(nullptr, &port));
  RawConnection raw = RawConnection::To(port);
  // Now the device holds an outgoing session, a server and a session that server accepted, so
  // Shutdown has each kind to delete.
  ASSERT_TRUE(TickUntil([&] { return serverEvents.sessions.size() == 1; }));
  device.Shutdown();
  EXPECT_EQ(device.GetClientCount(), 0u);
  EXPECT_EQ(device.GetServerCount(), 0u);
  EXPECT_EQ(device.GetSendFrame(), nullptr);
  // The remote end sees its connection close, so the accepted session's socket really was closed
  // and not just dropped from the list.
  EXPECT_TRUE(raw.SeesClose([] { platform::SleepMs(1); }));
  EXPECT_TRUE(events.events.empty());
  // TearDown's Shutdown finds nothing left.
}

}  // namespace
}  // namespace ka_net
