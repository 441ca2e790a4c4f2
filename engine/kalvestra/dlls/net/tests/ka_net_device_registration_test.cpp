// A program that knows the network device only through its interface header, as the launcher
// does: the base must still find the class the configuration names and start it as "net".
#include <gtest/gtest.h>

#include "ka_base.h"
#include "ka_engine.h"
#include "ka_memory_manager.h"
#include "ka_net_client.h"
#include "ka_net_device.h"

namespace ka_net {
namespace {

TEST(NetDeviceRegistrationTest, TheConfigurationFindsTheDeviceClass) {
  ka_base::kaMemoryManagerInit();
  ka_base::kaGetMemoryManager()->SetDumpMemLeak(false);
  ASSERT_TRUE(ka_base::kaBaseInit("+[base.engine]\nnet=local,KA_NetDeviceStd\n", nullptr, 0))
      << ka_base::kaGetLastBaseError();
  ka_base::KaEngine* engine = ka_base::FindEngine(*ka_base::kaGetBase()->GetEngineList(), "net");
  ASSERT_NE(engine, nullptr);
  EXPECT_STREQ(engine->GetClassType()->GetName(), "KA_NetDeviceStd");
  KA_NetDevice* device = static_cast<KA_NetDevice*>(engine);
  KA_NetClient* client = device->CreateClient(kNetTypeTcp);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->GetState(), kNetStateIdle);
  ka_base::kaBaseRelease();
}

}  // namespace
}  // namespace ka_net
