-- Runs on the SQL Server destination: the tables the demo's table and query sessions write to.
-- The many-tables session creates its tables itself.
IF OBJECT_ID('dbo.customers') IS NOT NULL DROP TABLE dbo.customers;
CREATE TABLE dbo.customers (
  id int NOT NULL PRIMARY KEY,
  name nvarchar(100) NOT NULL,
  email nvarchar(120) NULL,
  city nvarchar(60) NULL,
  born date NULL,
  joined nvarchar(30) NULL,
  vip bit NOT NULL
);
IF OBJECT_ID('dbo.customer_revenue') IS NOT NULL DROP TABLE dbo.customer_revenue;
CREATE TABLE dbo.customer_revenue (
  customer_id int NOT NULL PRIMARY KEY,
  name nvarchar(100) NOT NULL,
  orders int NOT NULL,
  revenue decimal(14,2) NOT NULL,
  last_order datetime2(0) NULL
);
IF OBJECT_ID('dbo.orders_archive') IS NOT NULL DROP TABLE dbo.orders_archive;
CREATE TABLE dbo.orders_archive (
  id int NOT NULL PRIMARY KEY,
  customer_id int NOT NULL,
  placed datetime2(0) NOT NULL,
  status nvarchar(10) NOT NULL,
  total decimal(12,2) NOT NULL,
  note nvarchar(max) NULL
);
