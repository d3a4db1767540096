-- A small shop database for the demo; it grows into the full demo data set.
DROP DATABASE IF EXISTS shop;
CREATE DATABASE shop CHARACTER SET utf8mb4;
USE shop;
CREATE TABLE customers (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  city VARCHAR(60) NULL,
  joined VARCHAR(20) NULL COMMENT 'dates held as text',
  KEY ix_city (city)
);
INSERT INTO customers (name, city, joined) VALUES
  ('Ana Müller', 'Zürich', '2021-03-04'),
  ('José Núñez', 'Sevilla', '04/05/2022'),
  ('Zoë Åberg', NULL, NULL),
  ('Li Wei 李伟', 'Shanghai', '2020-12-31 23:59:59');
CREATE TABLE products (
  sku CHAR(8) NOT NULL PRIMARY KEY,
  title VARCHAR(200) NOT NULL,
  price DECIMAL(12,2) NOT NULL,
  colour ENUM('red','green','blue') NULL,
  tags SET('new','sale','eco') NULL
);
INSERT INTO products VALUES
  ('P-000001', 'Teapot', 24.90, 'red', 'new,eco'),
  ('P-000002', 'Mug', 7.50, 'blue', 'sale'),
  ('P-000003', 'Kettle', 59.00, NULL, NULL);
