// What a bundle leaves out and masks.
#include "zorctl/bundle/privacy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace zor::ctl {
namespace {

TEST(Secrets, AreLeftOutOfTexts) {
  for (const auto &[text, left] : {
           std::pair{"password = a b c\nport = 1\n", "password = (left out)\nport = 1\n"},
           {"api_token=\"x\\\"y\" z", "api_token=\"(left out)\" z"},
           {R"({"Passphrase":"x, \"y","port":1})", R"#({"Passphrase":"(left out)","port":1})#"},
           {"web: token: abc, next", "web: token: (left out), next"},
           {"broker = mqtts://me:pw@host/x", "broker = mqtts://me:(left out)@host/x"},
           {"mqtts://host:8883/a@b", "mqtts://host:8883/a@b"},
           {"key = /etc/zor/tunnel/key.pem", "key = /etc/zor/tunnel/key.pem"},
           {"at 12:30:11 report.lamp = 30", "at 12:30:11 report.lamp = 30"},
           {"a\n-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\nb", "a\n(left out)\nb"},
           {"-----BEGIN RSA PRIVATE KEY-----\nMIIE", "(left out)\n"},
           {"password =", "password ="},
           {"", ""},
       }) {
    EXPECT_EQ(WithoutSecrets(text), left);
  }
}

TEST(Secrets, AreFilesByNameAndByContent) {
  EXPECT_EQ(SecretReason("msgsvr.conf", "report.web = 30\n"), "");
  for (const char *name : {"Key.pem", "my.password", "x.p12", "api-token"})
    EXPECT_NE(SecretReason(name, ""), "") << name;
  EXPECT_NE(SecretReason("a.pem", "-----BEGIN EC PRIVATE KEY-----"), "");
  EXPECT_NE(SecretReason("a", std::string_view("a\0b", 3)), "");
  EXPECT_THAT(SecretPathsIn("password_file = /etc/zor/x\n#\nkey=\"/y\"\nport = /z\npassword = q"),
              testing::ElementsAre("/etc/zor/x", "/y"));
}

// The library masks in pieces, so that an address must not be split between two.
TEST(Addresses, AreMaskedWhereverTheyAre) {
  const test::TempRoot root;
  const std::string scratch = root.Path("/scratch");
  for (size_t before : {size_t{0}, size_t{2040}, size_t{2047}, size_t{4090}}) {
    std::string text;
    while (text.size() < before) text += text.size() % 7 == 6 ? ' ' : 'x';
    text += " 192.168.77.9 and 00:1b:2c:33:44:55 and fe80::1:2:3";
    const std::string masked = Masked(text, scratch);
    EXPECT_EQ(masked.size(), text.size());
    for (const char *part : {"168.77", "1b:2c", "fe80"}) EXPECT_EQ(masked.find(part), masked.npos) << before;
  }
  EXPECT_EQ(Masked("2026-11-22 10:11:12 lamp 1.0.1\n", scratch), "2026-11-22 10:11:12 lamp 1.0.1\n");
}

}  // namespace
}  // namespace zor::ctl
