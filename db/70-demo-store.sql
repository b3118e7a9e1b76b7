-- database: store
-- Demo rows of the store database: the store, the workshop and one assembler,
-- and the stamp rows. Materials are copied from the global database by the
-- program, the stamps start empty so that the first copy always runs.

INSERT INTO PARAMS (ID, P_ID, NAME, EXPR) VALUES (0, 0, 'VERSION', '');
INSERT INTO PARAMS (ID, P_ID, NAME, EXPR) VALUES (1, 0, 'GLOBAL VERSION', '');

-- Customer folders.
INSERT INTO CUSCAT (ID, PID, NAME) VALUES (1, 0, 'Склады');
INSERT INTO CUSCAT (ID, PID, NAME) VALUES (2, 0, 'Агенты');
INSERT INTO CUSCAT (ID, PID, NAME) VALUES (3, 0, 'Клиенты');

-- Production takes material from the store and writes it off to the workshop.
INSERT INTO CUSTOMERS (ID, PID, NAME, ZTYPE, PRICEGROUP) VALUES (1, 1, 'Склад', 0, 0);
INSERT INTO CUSTOMERS (ID, PID, NAME, ZTYPE, PRICEGROUP) VALUES (2, 1, 'Цех', 0, 0);
INSERT INTO CUSTOMERS (ID, PID, NAME, ZTYPE, PRICEGROUP) VALUES (3, 2, 'Бригада 1', 1, 0);

-- New rows from 1000 on.
SET GENERATOR CUSCAT_ID TO 1000;
SET GENERATOR CUSTOMERS_ID TO 1000;
SET GENERATOR GOODCAT_ID TO 1000;
SET GENERATOR GOODS_ID TO 1000;
