// Creates the readers, writers and date parsers of one side by composed class name.
#pragma once

#include "base/RttiUtil.h"

#include <QString>
#include <memory>

namespace velmora {

class TDBObjectFactory;
class TUniConnection;
class TDateFormatParser;

class TDBConvertObjectFactory : public TObject {
public:
    explicit TDBConvertObjectFactory(QString dbTypeName) : m_dbTypeName(std::move(dbTypeName)) {}
    const QString &DBTypeName() const { return m_dbTypeName; }

    // The side's DB object factory whose connection readers and writers use; may be null.
    void SetDBObjectFactory(TDBObjectFactory *factory) { m_dbObjectFactory = factory; }
    TDBObjectFactory *DBObjectFactory() const { return m_dbObjectFactory; }
    // The connection readers and writers are given (not owned); without one set, the DB
    // object factory's connection.
    void SetConnection(TUniConnection *connection) { m_connection = connection; }
    TUniConnection *Connection() const;

    // From the connection's provider name ("sql server" -> "MsSql", "mysql" -> "Mysql", ...);
    // without a connection, the DB type this factory was made for.
    QString GetDBType() const;
    // "DB2" readers are composed with the part "Reader"; every other type reads through
    // TUniDBReader. Created by name: the engine registers the reader classes.
    std::unique_ptr<TObject> NewReader() const;
    // The read buffer rows per round trip, with the fallback for values outside 1..65535.
    static int ReaderFetchSize(int configuredReadBuffer);
    // U<DBType>Writer.T<DBType>Writer, which must be a TDBWriter.
    std::unique_ptr<TObject> NewWriter() const;
    // U<DBType>DateFormatParser.T<DBType>DateFormatParser.
    std::unique_ptr<TDateFormatParser> NewDateFormatParser(const QString &dbType) const;

private:
    QString m_dbTypeName;
    TDBObjectFactory *m_dbObjectFactory = nullptr;
    TUniConnection *m_connection = nullptr;
};

} // namespace velmora
