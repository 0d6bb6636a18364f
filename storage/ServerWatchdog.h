#pragma once

// Bounds how long one call to the clinic's server waits for its answer.
//
// A server whose processes are stopped (or a machine that hangs) enforces none of its own timeouts, and its
// kernel still acknowledges every packet and keepalive, so neither the server's settings nor TCP's end such
// a wait. Qt's driver makes its calls through libpq's blocking functions, which offer no deadline either.
// So a thread of ours watches each call: once the bound has passed without an answer it shuts the
// connection's socket down (shutdown(), never close(): libpq still owns the descriptor), the blocked call
// returns at once with its connection broken, and the caller reports that the server did not answer.
class ServerWatch
{
public:
    // Starts watching a call on the socket (libpq's PQsocket); nothing is watched for a negative one.
    ServerWatch(int socket, int boundMs);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // The server answered part of the call (a row of a long read): the bound starts afresh.
    void answered();
    // Stops watching; whether the bound passed and the socket was shut down. The destructor stops too.
    bool end();

private:
    unsigned long long m_id = 0; // 0: nothing watched
    int m_boundMs = 0;
    bool m_fired = false;
};
