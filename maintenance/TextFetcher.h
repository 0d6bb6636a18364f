#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>

// Reads a short text from the web. The update check is its only user, and Qt's network library with the
// libraries behind it is the largest part of a program's own start-up, so it lives in a module of its own
// (fetch/, libkelvra_fetch.so in the program folder) that is loaded when a check first needs it.
class TextFetcher
{
public:
    virtual ~TextFetcher() = default;
    // The body of a GET of url, decoded as UTF-8, with the event loop running but user input held off;
    // empty when the fetch failed or the server answered with other than 2xx. timeoutMs bounds a stalled
    // transfer; a connection that never completes is given up 2 seconds after that. Redirects are followed
    // unless they lead from https to http.
    virtual QString fetch(const QUrl& url, int timeoutMs) = 0;
};

#define KelvraTextFetcher_iid "org.kelvra.TextFetcher/1"
Q_DECLARE_INTERFACE(TextFetcher, KelvraTextFetcher_iid)
