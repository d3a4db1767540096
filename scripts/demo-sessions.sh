#!/usr/bin/env bash
# Writes the demo's four session files (one per convert type, each with its logon sections)
# and the workspace that lists them into the folder $1. Server addresses come from the
# VELMORA_* variables of the test servers; passwords are not written: velmora takes them from
# VELMORA_MYSQL_PASSWORD and VELMORA_MSSQL_PASSWORD.
set -euo pipefail
dir=${1:?usage: demo-sessions.sh FOLDER}
mkdir -p "$dir"

logon() {
  printf '[SourceDB]\r\nServer=%s\r\nPort=%s\r\nUsername=%s\r\nDatabase=shop\r\nUseUnicode=1\r\n' \
    "$VELMORA_MYSQL_HOST" "$VELMORA_MYSQL_PORT" "$VELMORA_MYSQL_USER"
  printf '[TargetDB]\r\nServer=%s\r\nPort=%s\r\nAuthentication=SQL Server Authentication\r\n' \
    "$VELMORA_MSSQL_HOST" "$VELMORA_MSSQL_PORT"
  printf 'Username=%s\r\nDatabase=%s\r\n' "$VELMORA_MSSQL_USER" "$VELMORA_MSSQL_DATABASE"
}

session() { # file, then the [Load] lines
  local file=$dir/$1; shift
  { printf '[Load]\r\n'; printf '%s\r\n' "$@"; logon; } > "$file"
  echo "$file"
}

{
session customers.uld ConvertType=TableToTable SourceType=Table DestType=Table \
  SourceSchema=shop SourceTable=customers DestSchema=dbo DestTable=customers LoadType=1 \
  'DestFields=id;;;|name;;;|email;;;|city;;;|born;;Auto Detect;|joined;;;|vip;;;' \
  ErrorsToAllow=0

session revenue.ulq ConvertType=QueryToTable SourceType=Query DestType=Table \
  'Sql=select c.id, c.name, count(o.id), sum(o.total), max(o.placed) from customers c join orders o on o.customer_id = c.id group by c.id, c.name' \
  DestSchema=dbo DestTable=customer_revenue LoadType=1 \
  'DestFields=customer_id;;;|name;;;|orders;;;|revenue;;;|last_order;;;' ErrorsToAllow=0

session shop.ula ConvertType=TableSetToTableSet SourceType=TableSet DestType=TableSet \
  SourceSchema=shop \
  'SelectedItems=categories,suppliers,products,product_categories,"product images",orders,order_lines,payments,reviews,addresses' \
  DestSchema=dbo LoadType=Append \
  'TableMaps=-1;categories;To Be Created|-1;suppliers;To Be Created|-1;products;To Be Created|-1;product_categories;To Be Created|-1;product images;To Be Created|-1;orders;To Be Created|-1;order_lines;To Be Created|-1;payments;To Be Created|-1;reviews;To Be Created|-1;addresses;To Be Created' \
  ErrorsToAllow=0

session archive.uls ConvertType=TableSetToTable SourceType=TableSet DestType=Table \
  SourceSchema=shop SelectedItems=orders_2022,orders_2023 DestSchema=dbo \
  DestTable=orders_archive LoadType=1 ErrorsToAllow=0
} > "$dir/demo.workspace"
