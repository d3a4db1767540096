-- The demo shop: a dozen tables that look like a real shop's, the largest with 1,200,000 rows.
-- Generated with MariaDB's sequence tables (seq_1_to_N), so it loads in seconds.
DROP DATABASE IF EXISTS shop;
CREATE DATABASE shop CHARACTER SET utf8mb4;
USE shop;
SET NAMES utf8mb4;

CREATE TABLE customers (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  email VARCHAR(120) NULL,
  city VARCHAR(60) NULL,
  born VARCHAR(20) NULL COMMENT 'a date held as text, dd.mm.yyyy',
  joined VARCHAR(30) NULL COMMENT 'dates held as text in several layouts',
  vip TINYINT(1) NOT NULL DEFAULT 0,
  KEY ix_city (city)
);
INSERT INTO customers (id, name, email, city, born, joined, vip)
SELECT seq,
       CONCAT(ELT(1 + seq % 8, 'Ana Müller', 'José Núñez', 'Zoë Åberg', 'Li Wei 李伟',
                  'Øyvind Hære', 'Ђорђе Петровић', 'Fatma Yılmaz', 'Chloé Dubois'), ' #', seq),
       IF(seq % 9 = 0, NULL, CONCAT('customer', seq, '@example.com')),
       ELT(1 + seq % 6, 'Zürich', 'Sevilla', NULL, 'Shanghai', 'Kraków', 'São Paulo'),
       -- a few impossible dates: those rows end in the bad-row file
       IF(seq % 5000 = 17, CONCAT('31.02.', 1950 + seq % 50),
          DATE_FORMAT(DATE_ADD('1950-01-01', INTERVAL seq % 18000 DAY), '%d.%m.%Y')),
       ELT(1 + seq % 3, DATE_FORMAT(DATE_ADD('2015-01-01', INTERVAL seq % 3000 DAY), '%Y-%m-%d'),
           DATE_FORMAT(DATE_ADD('2015-01-01', INTERVAL seq % 3000 DAY), '%d/%m/%Y'),
           DATE_FORMAT(DATE_ADD('2015-01-01 08:00', INTERVAL seq MINUTE), '%Y-%m-%d %H:%i:%s')),
       seq % 17 = 0
FROM seq_1_to_200000;

CREATE TABLE addresses (
  customer_id INT UNSIGNED NOT NULL,
  kind ENUM('billing','shipping') NOT NULL,
  street VARCHAR(120) NOT NULL,
  zip VARCHAR(12) NULL,
  PRIMARY KEY (customer_id, kind)
);
INSERT INTO addresses
SELECT c.id, k.kind, CONCAT(ELT(1 + c.id % 4, 'Hauptstraße ', 'Calle Mayor ', 'Rue de la Paix ',
                                'Ulica Długa '), c.id % 200 + 1),
       IF(c.id % 11 = 0, NULL, LPAD(c.id % 99999, 5, '0'))
FROM customers c JOIN (SELECT 'billing' AS kind UNION ALL SELECT 'shipping') k
WHERE c.id <= 50000;

CREATE TABLE categories (
  id SMALLINT UNSIGNED NOT NULL PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  parent_id SMALLINT UNSIGNED NULL
);
INSERT INTO categories VALUES (1, 'Kitchen', NULL), (2, 'Tea & Coffee', 1), (3, 'Garden', NULL),
  (4, 'Tools', 3), (5, 'Bücher', NULL), (6, 'Électronique', NULL), (7, 'おもちゃ', NULL);

CREATE TABLE suppliers (
  id INT UNSIGNED NOT NULL PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  country CHAR(2) NOT NULL,
  rating DECIMAL(3,1) NULL
);
INSERT INTO suppliers SELECT seq, CONCAT('Supplier ', seq, ELT(1 + seq % 3, ' GmbH', ' S.A.', ' Ltd')),
       ELT(1 + seq % 5, 'DE', 'ES', 'GB', 'CN', 'PL'), IF(seq % 4 = 0, NULL, 1 + seq % 50 / 10)
FROM seq_1_to_300;

CREATE TABLE products (
  sku CHAR(8) NOT NULL PRIMARY KEY,
  title VARCHAR(200) NOT NULL,
  price DECIMAL(12,2) NOT NULL,
  cost DECIMAL(14,4) NULL,
  colour ENUM('red','green','blue') NULL,
  tags SET('new','sale','eco') NULL,
  supplier_id INT UNSIGNED NOT NULL,
  weight_g MEDIUMINT UNSIGNED NULL,
  KEY ix_supplier (supplier_id)
);
INSERT INTO products
SELECT CONCAT('P-', LPAD(seq, 6, '0')),
       CONCAT(ELT(1 + seq % 6, 'Teapot', 'Mug', 'Kettle', 'Spade', 'Lamp', 'Kochbuch'), ' ', seq),
       ROUND(2 + (seq * 7919 % 20000) / 100, 2), ROUND((seq * 104729 % 1500000) / 10000, 4),
       ELT(1 + seq % 4, 'red', 'green', 'blue', NULL),
       ELT(1 + seq % 5, 'new', 'sale', 'eco', 'new,eco', NULL),
       1 + seq % 300, IF(seq % 13 = 0, NULL, seq % 5000)
FROM seq_1_to_5000;

CREATE TABLE product_categories (
  sku CHAR(8) NOT NULL,
  category_id SMALLINT UNSIGNED NOT NULL,
  PRIMARY KEY (sku, category_id)
);
INSERT INTO product_categories SELECT sku, 1 + CAST(SUBSTR(sku, 3) AS UNSIGNED) % 7 FROM products;
INSERT IGNORE INTO product_categories
  SELECT sku, 1 + CAST(SUBSTR(sku, 3) AS UNSIGNED) % 5 FROM products WHERE RIGHT(sku, 1) IN ('1','4');

-- A table with a blank in its name: the product pictures as bytes.
CREATE TABLE `product images` (
  sku CHAR(8) NOT NULL PRIMARY KEY,
  mime VARCHAR(30) NOT NULL,
  image MEDIUMBLOB NOT NULL
);
INSERT INTO `product images`
SELECT sku, 'image/png', CONCAT(UNHEX('89504E470D0A1A0A0000000D49484452'),
       UNHEX(SHA2(sku, 256)), RANDOM_BYTES(64 + CAST(SUBSTR(sku, 3) AS UNSIGNED) % 900))
FROM products WHERE CAST(SUBSTR(sku, 3) AS UNSIGNED) % 3 = 0;

CREATE TABLE orders (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  customer_id INT UNSIGNED NOT NULL,
  placed DATETIME NOT NULL,
  status ENUM('new','paid','shipped','cancelled') NOT NULL,
  total DECIMAL(12,2) NOT NULL,
  note TEXT NULL,
  KEY ix_customer (customer_id),
  KEY ix_placed (placed)
);
INSERT INTO orders
SELECT seq, 1 + seq * 7 % 200000, DATE_ADD('2022-01-01', INTERVAL seq * 211 SECOND),
       ELT(1 + seq % 4, 'new', 'paid', 'shipped', 'cancelled'), 0,
       IF(seq % 10 = 0, CONCAT('Bitte klingeln 🔔 — ', seq), NULL)
FROM seq_1_to_300000;

-- The largest table: 1,200,000 order lines with a composite key.
CREATE TABLE order_lines (
  order_id INT UNSIGNED NOT NULL,
  line_no TINYINT UNSIGNED NOT NULL,
  sku CHAR(8) NOT NULL,
  qty SMALLINT UNSIGNED NOT NULL,
  price DECIMAL(12,2) NOT NULL,
  discount DECIMAL(5,4) NULL,
  PRIMARY KEY (order_id, line_no),
  KEY ix_sku (sku)
);
INSERT INTO order_lines
SELECT o.seq, l.seq, CONCAT('P-', LPAD(1 + (o.seq * 31 + l.seq * 17) % 5000, 6, '0')),
       1 + (o.seq + l.seq) % 5, ROUND(2 + ((o.seq * 31 + l.seq) % 20000) / 100, 2),
       IF((o.seq + l.seq) % 7 = 0, 0.1500, NULL)
FROM seq_1_to_300000 o JOIN seq_1_to_4 l;
UPDATE orders o JOIN (SELECT order_id, SUM(qty * price) AS s FROM order_lines GROUP BY order_id) t
  ON t.order_id = o.id SET o.total = t.s;

CREATE TABLE payments (
  id BIGINT UNSIGNED NOT NULL PRIMARY KEY,
  order_id INT UNSIGNED NOT NULL,
  amount DECIMAL(12,2) NOT NULL,
  paid_at VARCHAR(20) NOT NULL COMMENT 'dd/mm/yyyy hh:mi as text',
  method ENUM('card','invoice','paypal') NOT NULL
);
INSERT INTO payments
SELECT 9007199254740000 + o.id, o.id, o.total, DATE_FORMAT(DATE_ADD(o.placed, INTERVAL 1 HOUR),
       '%d/%m/%Y %H:%i'), ELT(1 + o.id % 3, 'card', 'invoice', 'paypal')
FROM orders o WHERE o.status IN ('paid', 'shipped');

CREATE TABLE reviews (
  id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  sku CHAR(8) NOT NULL,
  customer_id INT UNSIGNED NOT NULL,
  rating TINYINT NOT NULL,
  body TEXT NULL,
  created TIMESTAMP NOT NULL DEFAULT '2024-01-01 00:00:00'
);
INSERT INTO reviews (sku, customer_id, rating, body, created)
SELECT CONCAT('P-', LPAD(1 + seq % 5000, 6, '0')), 1 + seq % 200000, 1 + seq % 5,
       ELT(1 + seq % 5, 'Great teapot, 10/10 ☕', 'Arrived broken 😞', NULL,
           'Sehr gut — würde wieder kaufen', REPEAT('Long review. ', 40)),
       DATE_ADD('2023-01-01', INTERVAL seq * 600 SECOND)
FROM seq_1_to_20000;

-- Similar yearly archives that the demo gathers into one table.
CREATE TABLE orders_2022 LIKE orders;
CREATE TABLE orders_2023 LIKE orders;
INSERT INTO orders_2022 SELECT * FROM orders WHERE placed < '2023-01-01' LIMIT 60000;
INSERT INTO orders_2023 SELECT * FROM orders WHERE placed >= '2023-01-01' LIMIT 60000;
