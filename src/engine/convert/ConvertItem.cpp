/*
 * Builds the row path for one conversion item. A database reader on the source connection is
 * optionally wrapped to pick columns and then to limit the row range; a destination table
 * structure gets a writer that fills the table or writes a SQL script. Prepare must run first.
 * DoAfterDataReaderOpen runs once the converter has opened the reader: it checks the row range and
 * column counts and may give the writer the source structure. After Prepare, m_dataReader points
 * at the outermost wrapper, which is what the converter reads from.
 */
#include "ConvertItem.h"

#include "base/Exception.h"
#include "base/log/Log.h"
#include "base/settings/AppSettings.h"
#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "engine/files/BadFileCreator.h"
#include "engine/files/SqlWriter.h"
#include "engine/read/PartColumnDataReader.h"
#include "engine/read/PartRowDataReader.h"
#include "db/uni/UniQuery.h"
#include "engine/read/UniDBReader.h"
#include "engine/struct/TableStruct.h"
#include "engine/write/UniDBWriter.h"
#include "session/ConvertTypeOptions.h"
#include "session/DBConvertObjectFactory.h"
#include "session/dest/ConvertMiscOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/source/ConvertRowsSelectOptions.h"
#include "session/source/SourceOptions.h"

namespace velmora {

namespace {

void debug(const QString &text) {
    TLog::GlobalLogger()->debug(text);
}

// Returns the factory for one side. It throws, naming the side ("source" or "destination"), when
// the factory or its connection is missing.
TDBObjectFactory &side(TDBObjectFactory *factory, const char *what) {
    if (!factory || !factory->Connection())
        throw EVelmora(QStringLiteral("No %1 connection.").arg(QLatin1String(what)));
    return *factory;
}

} // namespace

TConvertItem::TConvertItem() : m_badFileCreator(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

bool TConvertItem::CanConvertData() const {
    return !m_setting.DestOptions || m_setting.DestOptions->CanWriteData();
}

int TConvertItem::ErrorsToAllow() const {
    // Without misc options, up to 50 row errors are allowed.
    return m_setting.MiscOptions ? m_setting.MiscOptions->ErrorsToAllow : 50;
}

bool TConvertItem::ManyToOne() const {
    return m_setting.DestOptions && m_setting.DestOptions->NTo1Part;
}

bool TConvertItem::ManyToOneFirst() const {
    return m_setting.DestOptions && m_setting.DestOptions->NTo1First;
}

bool TConvertItem::ManyToOneLast() const {
    return m_setting.DestOptions && m_setting.DestOptions->NTo1Last;
}

void TConvertItem::Prepare() {
    if (!m_setting.SourceOptions || !m_setting.DestOptions)
        throw EVelmora(QStringLiteral("TConvertItem.Prepare: no item is configured"));
    debug(QStringLiteral("SourceOptions.PrepareConvert"));
    TLog::GetLogger(QStringLiteral("cmdline"))->debug(QStringLiteral("SourceOptions.PrepareConvert"));
    m_setting.SourceOptions->PrepareConvert();
    debug(QStringLiteral("SourceOptions.DataReader"));
    PrepareReader();
    // A writer is built outside a many-to-one run, for its first item, or while none exists yet.
    // Otherwise this object keeps the writer an earlier Prepare left.
    if (!ManyToOne() || ManyToOneFirst() || !m_writer) {
        debug(QStringLiteral("DestOptions.PrepareConvert"));
        PrepareWriter();
        debug(QStringLiteral("DestOptions.DataWriter"));
    }
    debug(QStringLiteral("ConfigDataReaderWithConvertRowsSelectOptions"));
    // The row-range wrapper goes around the column wrapper, so m_dataReader ends up as the
    // outermost reader.
    ApplyRowsSelection();
    const bool tableDest = m_setting.ConvertTypeOptions &&
                           m_setting.ConvertTypeOptions->DestType == QLatin1String("Table");
    // A sample is passed only for multi-item runs or table destinations, and only when the writer
    // asks for one. The sample is projected to the reader's columns.
    if ((m_setting.IsMultiItem || tableDest) && m_writer->NeedReadSourceSample()) {
        debug(QStringLiteral("FDataWriter.ReadSourceSample"));
        m_writer->ReadSourceSample(ReaderSampleRows());
    }
    debug(m_setting.SourceOptions->GetDescription());
    debug(m_setting.DestOptions->GetDescription());
    debug(m_dataReader->Describe());
    debug(m_writer->LogDescription());
}

void TConvertItem::PrepareReader() {
    TDBObjectFactory &source = side(DBGlobalStore::SourceDBObjectFactory, "source");
    TSourceOptions &options = *m_setting.SourceOptions;
    // The wrappers were built on the previous reader, so they are dropped before that reader is
    // closed and replaced.
    m_rowReader.reset();
    m_columnReader.reset();
    if (m_reader)
        m_reader->Close();
    TDBConvertObjectFactory factory(source.DBTypeName());
    factory.SetConnection(source.Connection());
    // A default reader is created by its registered name. A reader from the source type's factory
    // replaces it only when that object is a TUniDBReader; otherwise the unique_ptr deletes the
    // object made.
    m_reader = TRttiUtil::CreateObjectAs<TUniDBReader>(
        QualifiedClassName(QStringLiteral("UniDBReader")), QStringLiteral("TUniDBReader"));
    if (std::unique_ptr<TObject> made = factory.NewReader())
        if (auto *reader = dynamic_cast<TUniDBReader *>(made.get())) {
            // Ownership moves from made to m_reader; releasing first keeps the object from being
            // deleted twice.
            made.release();
            m_reader.reset(reader);
        }
    m_reader->SetConnection(source.Connection());
    // The fetch size comes from the effective read-buffer setting, converted by the factory's
    // rule.
    m_reader->SetFetchRows(
        TDBConvertObjectFactory::ReaderFetchSize(EffectiveReadBuffer(TDBReadSettings::ReadBuffer)));
    m_reader->SetSourceKind(options.SourceKind());
    m_reader->SetSchema(options.SchemaName());
    m_reader->SetTableName(options.TableName());
    m_reader->SetSQL(options.ConvertStatement());
    m_dataReader = m_reader.get();
    // A table's statement already selects the chosen columns in order; a query's delivers all
    // of its columns and the wrapper picks them.
    if (options.SourceKind() != QLatin1String("Table") && !options.AllColumnsSelected()) {
        m_columnReader =
            std::make_unique<TPartColumnDataReader>(m_dataReader, options.ReaderColumnIndexes());
        m_dataReader = m_columnReader.get();
    }
}

void TConvertItem::PrepareWriter() {
    TDBObjectFactory &dest = side(DBGlobalStore::DestDBObjectFactory, "destination");
    // Only table destination options can be written; any other options class throws with its class
    // name.
    auto *table = dynamic_cast<TTableDestOptions *>(m_setting.DestOptions);
    if (!table)
        throw EVelmora(QStringLiteral("Only database tables can be written: ") +
                       m_setting.DestOptions->ClassName());
    const TDestTableOptions &t = table->TableOptions();
    m_writer.reset();
    m_destStruct = std::make_unique<TDBTableStruct>();
    m_destStruct->Reset();
    m_destStruct->SetFactory(&dest);
    // The table's own schema wins; an empty one falls back to the schema options.
    m_destStruct->Schema = t.SchemaName.isEmpty() ? table->SchemaOptions().SchemaName : t.SchemaName;
    m_destStruct->TableName = t.TableName.trimmed();
    m_destStruct->WriteMode = t.EffectiveWriteMode();
    m_destStruct->UpdateKey = t.UsesUpdateKey() ? t.UpdateKey : QString();
    try {
        // FillStruct reads the destination table's columns. Its failure is tolerated only when a
        // SQL file is written.
        m_destStruct->FillStruct();
    } catch (const EVelmora &e) {
        // A script may be written for a table that is not there yet: its columns then come
        // from the source (InitBySourceTableStruct).
        if (!table->WritesToSqlFile())
            throw;
        debug(QStringLiteral("TDBTableStruct.FillStruct: ") + e.message());
    }
    // Explicit destination field names replace the names read from the table. A date format or
    // null text is then attached to a field only when that field's entry is non-empty.
    if (!table->DestFieldNames.isEmpty())
        m_destStruct->SetFieldNames(table->DestFieldNames);
    for (const QString &name : m_destStruct->FieldNames) {
        const QString format = ValueOf(table->DateFormats, name);
        if (!format.isEmpty())
            m_destStruct->DateFormats.SetValue(name, format);
        const QString nullText = ValueOf(table->NullIfs, name);
        if (!nullText.isEmpty())
            m_destStruct->NullTexts.SetValue(name, nullText);
    }
    if (table->WritesToSqlFile()) {
        // The rows become a script of statements for this table instead of rows in it.
        auto sqlWriter = std::make_unique<TSqlWriter>();
        sqlWriter->SetTableStruct(m_destStruct.get());
        sqlWriter->SetEncoding(t.SqlFileEncoding);
        sqlWriter->SetFileName(t.SqlFileName);
        m_writer = std::move(sqlWriter);
        return;
    }
    TDBConvertObjectFactory factory(dest.DBTypeName());
    factory.SetConnection(dest.Connection());
    // The writer comes from the destination type's factory and must be a TUniDBWriter; otherwise
    // the cast error names the class actually made.
    std::unique_ptr<TObject> made = factory.NewWriter();
    auto *writer = dynamic_cast<TUniDBWriter *>(made.get());
    if (!writer)
        throw TRttiUtil::CastError(QStringLiteral("TObject"), QStringLiteral("TDBWriter"),
                                   made->ClassName());
    made.release();
    m_writer.reset(writer);
    writer->SetConnection(dest.Connection());
    writer->SetTableStruct(m_destStruct.get());
    // A strategy in misc options wins over the one set by SetRequestedStrategy; when both are
    // empty the writer gets an empty name.
    const QString asked = m_setting.MiscOptions ? m_setting.MiscOptions->WriteStrategy : QString();
    writer->SetRequestedStrategy(asked.isEmpty() ? m_requestedStrategy : asked);
}

void TConvertItem::ApplyRowsSelection() {
    TConvertRowsSelectOptions *rows = m_setting.RowsSelectOptions;
    if (!rows || rows->LoadRowsType.toLower() != QLatin1String("part"))
        return;
    // The wrapper gets LoadRows and the first row to read, SkipRows + 1: skipping 10 rows starts
    // reading at row 11.
    m_rowReader = std::make_unique<TPartRowDataReader>(m_dataReader, rows->LoadRows,
                                                       qint64(rows->SkipRows) + 1);
    m_dataReader = m_rowReader.get();
}

QList<QStringList> TConvertItem::ReaderSampleRows() const {
    const TSourceOptions &options = *m_setting.SourceOptions;
    const QList<int> indexes = options.ReaderColumnIndexes();
    QList<QStringList> rows;
    for (const QStringList &row : options.PreviewRows) {
        QStringList projected;
        // Each preview row is projected onto the reader's column indexes, and an index outside the
        // row gives an empty text. For example, indexes {2, 5} on a 3-cell row yield {row[2], ""}.
        for (int i : indexes)
            projected.append(i >= 0 && i < row.size() ? row[i] : QString());
        rows.append(projected);
    }
    return rows;
}

TTableStruct &TConvertItem::SourceTableStruct() {
    // The columns as the open reader delivers them, with the kinds the server reported.
    m_sourceStruct = std::make_unique<TTableStruct>();
    m_sourceStruct->Reset();
    const TSourceOptions &options = *m_setting.SourceOptions;
    m_sourceStruct->Schema = options.SchemaName();
    m_sourceStruct->TableName = options.TableName();
    QHash<QString, TFieldType> kinds;
    // Column kinds are looked up by name in the underlying query's field definitions.
    if (m_reader->Query())
        for (const TFieldDef &f : m_reader->Query()->FieldDefs())
            kinds.insert(f.name, f.dataType);
    // Names come from the outermost reader, so they match the selected columns in delivery order;
    // a name the query does not know gets ftUnknown.
    for (int i = 0; i < m_dataReader->ColumnCount(); ++i) {
        const QString name = m_dataReader->ColumnName(i);
        m_sourceStruct->FieldNames.append(name);
        m_sourceStruct->SetFieldType(name, kinds.value(name, ftUnknown));
    }
    // All field names equal the delivered ones, since the source structure describes only what the
    // reader gives.
    m_sourceStruct->AllFieldNames = m_sourceStruct->FieldNames;
    return *m_sourceStruct;
}

void TConvertItem::DoAfterDataReaderOpen() {
    m_badFileCreator->SetReader(m_dataReader);
    TConvertRowsSelectOptions *rows = m_setting.RowsSelectOptions;
    // This is the same test ApplyRowsSelection uses, so the check runs only when the row-range
    // wrapper exists.
    if (rows && rows->LoadRowsType.toLower() == QLatin1String("part")) {
        // The reader is open now, so its total is known (or -1 when it could not be counted).
        const qint64 total = m_reader->TotalRows();
        // With total 5 and SkipRows 5, the first row to read would be 6, so this throws. A total
        // of 0 or -1 skips the check.
        if (total > 0 && total < qint64(rows->SkipRows) + 1)
            throw EVelmora(QStringLiteral("Error: Skip rows (%1) >= Total rows (%2)")
                               .arg(rows->SkipRows)
                               .arg(total));
    }
    if (m_writer->NeedInitBySourceTableStruct()) {
        debug(QStringLiteral("FDataWriter.InitBySourceTableStruct"));
        m_writer->InitBySourceTableStruct(SourceTableStruct());
    }
    // The writer must take at least as many columns as the reader delivers; extra writer columns
    // are allowed.
    const int r = m_dataReader->ColumnCount();
    const int w = m_writer->WriteColumnCount();
    if (w < r) {
        const TSourceOptions &options = *m_setting.SourceOptions;
        throw EVelmora(QStringLiteral("ReadColumnCount: %1 > WriteColumnCount: %2, "
                                      "SourceOptions.SelectedColumnCount: %3, "
                                      "SourceOptions.OriginColumnCount: %4. ")
                           .arg(r)
                           .arg(w)
                           .arg(options.ReaderColumnIndexes().size())
                           .arg(options.AllColumnNames.size()));
    }
}

} // namespace velmora
