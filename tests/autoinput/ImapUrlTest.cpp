// SPDX-License-Identifier: GPL-3.0-or-later
#include "autoinput/core/ImapUrl.h"
#include "text/Error.h"

#include <gtest/gtest.h>

using namespace quil;
using imap::MailboxUrl;
using imap::parseUrl;

namespace {

QString refusal(const QString &arg) {
    try {
        parseUrl(arg);
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(ImapUrl, TheSchemeChoosesTlsAndThePortDefaultsToItsOwn) {
    const MailboxUrl tls = parseUrl(QStringLiteral("imaps://reader@Mail.Example.JP/INBOX"));
    EXPECT_TRUE(tls.implicitTls);
    EXPECT_EQ(tls.port, 993);
    EXPECT_EQ(tls.host, QStringLiteral("mail.example.jp"));
    EXPECT_EQ(tls.user, QStringLiteral("reader"));
    EXPECT_EQ(tls.mailbox, QStringLiteral("INBOX"));

    const MailboxUrl starttls = parseUrl(QStringLiteral("IMAP://reader@mail.example.jp:1143/News"));
    EXPECT_FALSE(starttls.implicitTls);
    EXPECT_EQ(starttls.port, 1143);
    EXPECT_EQ(starttls.mailbox, QStringLiteral("News"));
    EXPECT_EQ(starttls.server(), QStringLiteral("mail.example.jp:1143"));
    // One server's mailbox keeps one position, whichever way it is reached.
    EXPECT_EQ(starttls.positionKey(), tls.positionKey());
}

TEST(ImapUrl, UserAndMailboxArePercentEncodedUtf8AndNoMailboxIsTheInbox) {
    const MailboxUrl url =
        parseUrl(QStringLiteral("imaps://reader%40example.jp@[::1]:10993/%E3%83%A1%E3%83%AB%E3%83%9E%E3%82%AC/2026"));
    EXPECT_EQ(url.user, QStringLiteral("reader@example.jp"));
    EXPECT_EQ(url.host, QStringLiteral("::1"));
    EXPECT_EQ(url.port, 10993);
    EXPECT_EQ(url.mailbox, QStringLiteral("メルマガ/2026"));
    EXPECT_EQ(url.display(),
              QStringLiteral("imaps://reader%40example.jp@[::1]:10993/%E3%83%A1%E3%83%AB%E3%83%9E%E3%82%AC/2026"));

    EXPECT_EQ(parseUrl(QStringLiteral("imaps://reader@example.jp")).mailbox, QStringLiteral("INBOX"));
    EXPECT_EQ(parseUrl(QStringLiteral("imaps://reader@example.jp/")).mailbox, QStringLiteral("INBOX"));
}

TEST(ImapUrl, WhatCannotBeUsedIsRefusedWithTheReason) {
    // A password never stands in a URL, where the shell's history keeps it.
    EXPECT_TRUE(refusal(QStringLiteral("imaps://reader:secret@example.jp/INBOX")).contains(QStringLiteral("パスワード")));
    EXPECT_TRUE(refusal(QStringLiteral("imaps://example.jp/INBOX")).contains(QStringLiteral("ユーザー名がありません")));
    EXPECT_TRUE(refusal(QStringLiteral("imaps://reader@/INBOX")).contains(QStringLiteral("サーバー名がありません")));
    EXPECT_TRUE(refusal(QStringLiteral("imaps://reader@example.jp:0/")).contains(QStringLiteral("ポート番号")));
    EXPECT_TRUE(refusal(QStringLiteral("imaps://reader@example.jp:70000/")).contains(QStringLiteral("ポート番号")));
    EXPECT_TRUE(refusal(QStringLiteral("imaps://reader@example.jp:/")).contains(QStringLiteral("ポート番号")));
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader@example.jp/INBOX;UIDVALIDITY=5")).isEmpty());
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader;AUTH=*@example.jp/")).isEmpty());
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader@example.jp/INBOX?SUBJECT%20x")).isEmpty());
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader@example.jp/%FF%FE")).isEmpty()) << "not UTF-8";
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader@example.jp/a%0D%0ALOGOUT")).isEmpty())
        << "a line break would end the command";
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader@exa mple.jp/")).isEmpty());
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader@example.jp/メルマガ")).isEmpty()) << "not percent-encoded";
    EXPECT_FALSE(refusal(QStringLiteral("imaps://reader@ex_ample.jp/")).isEmpty());

    EXPECT_TRUE(imap::looksLikeUrl(QStringLiteral("IMAPS://x")));
    EXPECT_FALSE(imap::looksLikeUrl(QStringLiteral("imaps.eml")));
}
