/*
 * Checks the order in which MessageQueue hands messages back, on one thread and with a second
 * thread posting. Key builds messages that differ only in their value, which tells them apart.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/desktop/window_message.h"

namespace platform {
namespace {

WindowMessage Key(int code) {
  WindowMessage message;
  message.kind = WindowMessageKind::kKeyDown;
  message.value = code;
  return message;
}

TEST(MessageQueue, AQuitComesAfterTheMessagesPostedBeforeIt) {
  MessageQueue queue;
  WindowMessage taken;
  EXPECT_FALSE(queue.Take(taken));
  queue.Post(Key(1));
  // A quit keeps its place in line: it comes out second, carrying 7, and does not hold back
  // Key(2).
  queue.PostQuit(7);
  queue.Post(Key(2));
  ASSERT_TRUE(queue.HasMessage());
  ASSERT_TRUE(queue.Take(taken));
  EXPECT_EQ(taken, Key(1));
  ASSERT_TRUE(queue.Take(taken));
  EXPECT_EQ(taken.kind, WindowMessageKind::kQuit);
  EXPECT_EQ(taken.value, 7);
  ASSERT_TRUE(queue.Take(taken));
  EXPECT_EQ(taken, Key(2));
  EXPECT_FALSE(queue.HasMessage());
}

TEST(MessageQueue, MessagesFromAnotherThreadKeepTheirOrder) {
  MessageQueue queue;
  std::thread poster([&] {
    for (int i = 0; i < 1000; ++i) queue.Post(Key(i));
  });
  int next = 0;
  WindowMessage taken;
  while (next < 1000) {
    // Take returns false on an empty queue, and the loop then tries again.
    if (queue.Take(taken)) {
      ASSERT_EQ(taken.value, next);
      ++next;
    }
  }
  poster.join();
}

}  // namespace
}  // namespace platform
