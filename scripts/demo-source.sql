-- Runs on the MySQL source: a summary table of the shop's products.
DROP TABLE IF EXISTS product_summary;
CREATE TABLE product_summary AS
  SELECT colour, COUNT(*) AS products, SUM(price) AS total FROM products GROUP BY colour;
