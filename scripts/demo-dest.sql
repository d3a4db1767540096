-- Runs on the SQL Server destination: the table the shop's customers will land in.
IF OBJECT_ID('dbo.customers') IS NOT NULL DROP TABLE dbo.customers;
CREATE TABLE dbo.customers (
  id int NOT NULL PRIMARY KEY,
  name nvarchar(100) NOT NULL,
  city nvarchar(60) NULL,
  joined datetime NULL
);
