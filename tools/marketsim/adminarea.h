#pragma once

class Marketplace;
class QHttpServer;

// The administration path the tests and the demo script use, all answers in JSON:
//   POST /__admin/reset            back to the initial data, no sessions, empty logs
//   POST /__admin/expire-sessions  every session ends (the next page is the login page)
//   GET  /__admin/requests         what was asked: method, path, query, body, session account
//   GET  /__admin/request-counts   how often each page was asked for: {"/path?query": n,
//                                  "/path form-body": n, ...}
//   POST /__admin/page-settings    {"noStore": bool}: every page "Cache-Control: no-store"
//   GET  /__admin/submissions      logins (later shipments) with their outcome
//   GET  /__admin/state            session count, the current verification code, login settings
//   POST /__admin/login-settings   {"pageWithoutFields": bool, "failuresBeforeVerification": n}
//   POST /__admin/slow-pages       {"pages": ["/path", "/path?query part", ...]}: requests for
//                                  these are taken and not answered until the next reset
//   GET  /__admin/data             accounts and orders
//   POST /__admin/data             replaces accounts and orders (and what a reset returns to)
//   POST /__admin/refund           {"bizOrderId": "...", "refunds": ["退款中", ...]}: the order's
//                                  item refunds from now on (a refund starting after a download)
class AdminArea
{
public:
    explicit AdminArea(Marketplace &marketplace)
        : m_marketplace(marketplace)
    {}

    void install(QHttpServer &server);

private:
    Marketplace &m_marketplace;
};
