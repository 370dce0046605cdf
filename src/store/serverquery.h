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

    // A "COPY ... FROM STDIN" in steps, so that the server stores rows while the caller makes the
    // next ones. Until endCopy no other statement may run on the connection. Each raises AppError
    // with the server's message; a COPY begun must be ended also then.
    void beginCopy(const QByteArray &copyStatement);
    // Rows in the COPY's text format.
    void putCopyData(const QByteArray &rows);
    // With an `abortReason`, the server drops the rows and ends the COPY without a word.
    void endCopy(const char *abortReason = nullptr);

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
