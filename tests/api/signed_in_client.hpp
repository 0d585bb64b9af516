#pragma once
// A Client with a session ("acc"/"ref") and brand 7 active, talking to a
// fresh fake service: the starting point of the endpoint tests.
#include <gtest/gtest.h>

#include "api/client.hpp"
#include "support/fake_service.hpp"

namespace quorvel::api {

class SignedInClient : public ::testing::Test {
 protected:
  testing::FakeService service;
  Client client{service.baseURL()};

  void SetUp() override {
    client.SetTokens("acc", "ref");
    client.SetActiveBrand(7);
  }
};

}  // namespace quorvel::api
