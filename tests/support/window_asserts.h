#pragma once
// How a test asserts that a wait of the robot found its window: a failure says
// what the wait looked for and which windows the program showed instead. A
// further message streams on as with ASSERT_NE: ASSERT_FOUND(box) << case;
#include "robot.h"

#include <gtest/gtest.h>

#define ASSERT_FOUND(window) ASSERT_NE(window, nullptr) << robot::LastWaitReport() << "\n"
#define EXPECT_FOUND(window) EXPECT_NE(window, nullptr) << robot::LastWaitReport() << "\n"
