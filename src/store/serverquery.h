#pragma once

#include "store/queryengine.h"

struct pg_conn;
struct pg_result;

// The database server's side of StoreQuery: the statement with "$n" for its "?", prepared on the
// server when its first value is bound and kept until its text changes.
class ServerQuery final : public QueryEngine
{
public:
    explicit ServerQuery(pg_conn *server);
    ~ServerQuery() override;

    void setSql(const QString &sql) override;
    void bind(int position, const std::optional<QByteArray> &utf8) override;
    [[nodiscard]] QueryResult select() override;
    void execute() override;

    // Runs `copyStatement`, a "COPY ... FROM STDIN", with `rows` in its text format; raises
    // AppError with the server's message when it refuses them.
    void copyIn(const QByteArray &copyStatement, const QByteArray &rows);

private:
    void drop();
    void numberPlaceholders();
    void prepare();
    [[nodiscard]] pg_result *run();

    pg_conn *m_server;
    QString m_sql;
    std::optional<QByteArray> m_text; // with "$n", made on first use
    int m_parameterCount = 0;
    QByteArray m_preparedName; // empty until prepared
    std::vector<std::optional<QByteArray>> m_values;
};
