#include <gtest/gtest.h>

#include <string>

#include "Passwords.h"

namespace {

TEST(Passwords, AreMaskedInAUrl) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"http://me:secret@host/film", "http://me:***@host/film"},
      {"https://me:secret@[::1]:8080/film?a=b", "https://me:***@[::1]:8080/film?a=b"},
      {"http://me:se:cr@et@host", "http://me:***@host"},
      {"http://me:se/cret@host/film", "http://me:***@host/film"},
      {"http://me:se#cret@host/film", "http://me:***@host/film"},
      {"http://:secret@host/film", "http://:***@host/film"},
      {"/folder/ftp:/me:secret@host/film", "/folder/ftp:/me:***@host/film"},
      {"http://me@host/film", "http://me@host/film"},
      {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},
      {"http://[::1]/a:b@c", "http://[::1]/a:b@c"},
      {"http://host/film", "http://host/film"},
      {"/folder/a:b@c", "/folder/a:b@c"},
      {"http://", "http://"},
  };
  for (const auto& each : cases) EXPECT_EQ(tools::maskPassword(each.name), each.shown);
}

TEST(Passwords, WithBlanksAreMaskedWhereTheNameIsKnown) {
  const std::string name = "http://me:se cret@host/film";
  EXPECT_EQ(tools::maskPassword(name), "http://me:***@host/film");
  EXPECT_EQ(tools::maskPasswords("unexpected: " + name + " http://me:other@host/", {name}),
            "unexpected: http://me:***@host/film http://me:***@host/");
  EXPECT_EQ(tools::maskPasswords("--ca: no " + name, {"fluvia", "--ca=" + name}),
            "--ca: no http://me:***@host/film");
}

}  // namespace
