#pragma once

class Store;

// One transaction on the store's connection, for work that must land whole or not at all: it
// begins when constructed and rolls back when destroyed unless commit() was called. Statements
// run through StoreQuery in between belong to it. Transactions do not nest: beginning one while
// another is open raises AppError.
class StoreTransaction
{
public:
    // What a transaction holds back from the other programs sharing the store besides its writes.
    enum class Lock {
        Writes,        // only the rows it writes
        ShipmentClaims // also every other program's claim of a shipment, see ShipmentJournal
    };

    explicit StoreTransaction(Store &store, Lock lock = Lock::Writes);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;

    // Makes the work durable; raises AppError (and the destructor rolls back) when it cannot.
    void commit();
    // Undoes the work now; the destructor then has nothing left to do.
    void rollback();

    [[nodiscard]] bool isOpen() const { return m_open; }

private:
    // Runs a statement on the store's connection; raises AppError with the engine's message.
    void run(const char *sql);
    // A transaction is open on the connection (on the server, also one that a failed statement
    // spoiled and that only a rollback ends).
    [[nodiscard]] bool connectionInTransaction() const;

    Store &m_store;
    bool m_open = false;
};
