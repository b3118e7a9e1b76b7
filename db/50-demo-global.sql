-- database: global
-- Demo reference data of the global database: one profile system with its
-- articles, a hardware set, glazing unit types, glazing bars, expansion and
-- special profiles, components and the reference lists. Keys of demo rows
-- stay below 1000, the generators start at 1000 so that rows added later
-- never collide with them.

-- Update number (row -1) and version stamp (row 0) of the reference data,
-- shown in the main window and compared by the store synchronisation.
INSERT INTO PARAMS (ID, P_ID, NAME, EXPR) VALUES (-1, 0, 'UPDATE', '1');
INSERT INTO PARAMS (ID, P_ID, NAME, EXPR) VALUES (0, 0, 'VERSION', 'DEMO 1');

-- Material folders (the material rows themselves come with the rule data).
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (1, 0, 'Профиль');
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (2, 0, 'Армирование');
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (3, 0, 'Фурнитура');
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (4, 0, 'Стекло и стеклопакеты');
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (5, 0, 'Уплотнители и расходные');
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (6, 0, 'Комплектующие');
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (7, 0, 'Работы');
INSERT INTO GOODCAT (ID, PID, NAME) VALUES (8, 0, 'Правила');

-- Profile system: mounting 10 %, dismounting 5 % (MONT = 5 * 100 + 10),
-- welding allowance 3 mm per mitred end, smallest bending radius 500 mm.
INSERT INTO PROFSYS (ID, PROFNAME, MONT, ORDERID, DSC, MINR, OLDID, SV, VCUTOFF, MS, DS, MP, DP)
  VALUES (1, 'DEMO 60', 510, 1, 'Демо 60 мм, 3 камеры', 500, 1, 3, 0, 0, 0, 0, 0);

-- Hardware set for every profile system.
INSERT INTO FURN (ID, FURN, PID) VALUES (1, 'DEMO', '');

-- Articles of DEMO 60, one per profile kind (PARENTTIP). PARENTID 1 ties them
-- to the profile system, empty PARENT1 / PARENT2 parts accept every choice.
-- PAR1..PAR5 in mm: offsets and widths the calculation builds on.
-- The PAR1 of a bead is its cut, 0 mitred at 45 degrees (1 would cut it square, shorter by PAR2).
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (1, 'D60-101 рама', '1', 0, '', '', 48, 0, 48, 20, 42, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (2, 'D60-201 импост', '1', 1, '', '', 28, 24, 24, 25, 20, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (3, 'D60-301 створка', '1', 2, '', '', 56, 50, 8, 0, 0, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (4, 'D60-401 штапик', '1', 3, '', '', 0, 24, 0, 0, 0, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (5, 'D60-401 штапик', '1', 4, '', '', 0, 24, 0, 0, 0, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (6, 'D60-501 штульп', '1', 5, '', '', 30, 0, 20, 0, 0, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (7, 'D60-202 импост створки', '1', 6, '', '', 28, 24, 24, 25, 20, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (8, 'D60-601 порог', '1', 7, '1,2,3,4,5,6', '', 1, 0, 40, 30, 10, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (9, 'D60-402 штапик сендвич', '1', 8, '', '', 0, 24, 0, 0, 0, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (10, 'D60-701 расширитель', '1', 9, '', '', 30, 30, 30, 0, 0, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (11, 'D60-801 стойка', '1', 10, '', '', 48, 28, 48, 20, 42, 0, 0);
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (12, 'D60-402 штапик сендвич', '1', 11, '', '', 0, 24, 0, 0, 0, 0, 0);

-- Windows stand on the frame: their threshold row takes the article without a threshold (PAR1 0),
-- the doors and the other kinds take the threshold above.
INSERT INTO ARTICULS (ID, ARTICUL, PARENTID, PARENTTIP, PARENT1, PARENT2, PAR1, PAR2, PAR3, PAR4, PAR5, PAR6, PARENTSELF)
  VALUES (13, 'D60-600 без порога', '1', 7, '0', '', 0, 0, 0, 0, 0, 0, 0);

-- Glazing unit types (W = thickness in mm).
INSERT INTO PANETYPES (ID, PID, NAME, W) VALUES (1, '', '4-16-4', 24);
INSERT INTO PANETYPES (ID, PID, NAME, W) VALUES (2, '', '4-10-4-10-4', 32);
INSERT INTO PANETYPES (ID, PID, NAME, W) VALUES (3, '', '4i-16-4', 24);
INSERT INTO PANETYPES (ID, PID, NAME, W) VALUES (4, '', 'Сэндвич 24', 24);

-- Glazing bars for every profile system.
INSERT INTO INNERS (ID, PID, NAME, W, ZTYPE, KREST, TORC, DUPLEX, DUPLEXKREST, DUPLEXTORC)
  VALUES (1, 0, 'Шпросс 8 мм', 8, 0, 0, 2, 0, 0, 0);
INSERT INTO INNERS (ID, PID, NAME, W, ZTYPE, KREST, TORC, DUPLEX, DUPLEXKREST, DUPLEXTORC)
  VALUES (2, 0, 'Шпросс 18 мм', 18, 0, 0, 2, 0, 0, 0);

-- Expansion profiles (ALLIGN 1: aligned with the outer edge of the frame).
INSERT INTO RASSH (ID, PID, NAME, W, ALLIGN, ZDSC) VALUES (1, '', 'Расширитель 30', 30, 1, 'расширитель 30 мм');
INSERT INTO RASSH (ID, PID, NAME, W, ALLIGN, ZDSC) VALUES (2, '', 'Расширитель 60', 60, 1, 'расширитель 60 мм');

-- Special profiles.
INSERT INTO PRICL (ID, PID, NAME, W, ZRES, RASSH, OPISANIE, ZDSC)
  VALUES (1, '', 'Соединитель 90', 0, 0, 0, 'соединитель под углом 90 градусов', 'соединитель 90');
INSERT INTO PRICL (ID, PID, NAME, W, ZRES, RASSH, OPISANIE, ZDSC)
  VALUES (2, '', 'Подставочный профиль', 30, 0, 0, 'подставочный профиль 30 мм', 'подставочный профиль');

-- Component folders and components (MAT names the material of the component,
-- TIP 1 has length and width, 2 none, 3 is placed on one cell: MAXW 0 picks
-- cells rather than panes, MAXL 7 allows every opening sash).
INSERT INTO KOMLCAT (ID, PID, NAME) VALUES (1, 0, 'Подоконники');
INSERT INTO KOMLCAT (ID, PID, NAME) VALUES (2, 0, 'Отливы');
INSERT INTO KOMLCAT (ID, PID, NAME) VALUES (3, 0, 'Москитные сетки');
INSERT INTO KOMLCAT (ID, PID, NAME) VALUES (4, 0, 'Услуги');

INSERT INTO KOMPL (ID, PID, S_PID, NAME, ZDESC, TIP, MAT, MAXW, MAXL, MONT, DEMONT, SKSSIZE, SKP, TN, WSIZES, DEFVALUES, SNAME1, SNAME2, SNAME3)
  VALUES (1, 1, '', 'ПОДОКОННИК', 'Подоконник ПВХ белый', 1, 'Подоконник ПВХ', 600, 6000, 0, 0, '', 0, 0, '100,150,200,250,300,350,400', '', 'Длина', 'Ширина', '');
INSERT INTO KOMPL (ID, PID, S_PID, NAME, ZDESC, TIP, MAT, MAXW, MAXL, MONT, DEMONT, SKSSIZE, SKP, TN, WSIZES, DEFVALUES, SNAME1, SNAME2, SNAME3)
  VALUES (2, 2, '', 'ОТЛИВ', 'Отлив оцинкованный белый', 1, 'Отлив оцинкованный', 400, 6000, 0, 0, '', 0, 0, '90,120,150,200,250', '', 'Длина', 'Ширина', '');
INSERT INTO KOMPL (ID, PID, S_PID, NAME, ZDESC, TIP, MAT, MAXW, MAXL, MONT, DEMONT, SKSSIZE, SKP, TN, WSIZES, DEFVALUES, SNAME1, SNAME2, SNAME3)
  VALUES (3, 3, '', 'МОСКИТНАЯ СЕТКА', 'Москитная сетка рамочная', 3, 'Москитная сетка', 0, 7, 0, 0, '', 0, 0, '', '', 'Створка', '', '');
INSERT INTO KOMPL (ID, PID, S_PID, NAME, ZDESC, TIP, MAT, MAXW, MAXL, MONT, DEMONT, SKSSIZE, SKP, TN, WSIZES, DEFVALUES, SNAME1, SNAME2, SNAME3)
  VALUES (4, 4, '', 'ДОСТАВКА', 'Доставка по городу', 2, 'Доставка', 0, 0, 0, 0, '', 0, 0, '', '', '', '', '');

-- Order statuses.
INSERT INTO STATUS (ID, NAME, I1, PSW, I2, I3, I4) VALUES (0, 'Открыт', NULL, NULL, NULL, NULL, NULL);
INSERT INTO STATUS (ID, NAME, I1, PSW, I2, I3, I4) VALUES (2, 'Закрыт', 1, '2', NULL, NULL, NULL);
INSERT INTO STATUS (ID, NAME, I1, PSW, I2, I3, I4) VALUES (1, 'В работе', NULL, '1', 1, 1, NULL);

-- Order and client types, client sources.
INSERT INTO OFFERTYPE (ID, NAME) VALUES (0, 'Частный заказчик');
INSERT INTO OFFERTYPE (ID, NAME) VALUES (1, 'Дилер');
INSERT INTO OFFERTYPE (ID, NAME) VALUES (2, 'Корпоратив');
INSERT INTO OFFERTYPE (ID, NAME) VALUES (3, 'Сотрудник');

INSERT INTO CLIENTSFROM (ID, NAME) VALUES (0, '-');
INSERT INTO CLIENTSFROM (ID, NAME) VALUES (1, 'Реклама');
INSERT INTO CLIENTSFROM (ID, NAME) VALUES (2, 'Интернет');
INSERT INTO CLIENTSFROM (ID, NAME) VALUES (3, 'Рекомендация');

-- Colour groups of orders (BC background, FC font, as BGR integers).
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (0, NULL, 'Белый', 16777215, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (1, NULL, 'Серый', 8421504, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (2, NULL, 'Красный', 255, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (3, NULL, 'Оранжевый', 26367, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (4, NULL, 'Желтый', 65535, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (5, NULL, 'Зеленый', 65280, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (6, NULL, 'Голубой', 16763904, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (7, NULL, 'Синий', 16711680, 0);
INSERT INTO COLORS (ID, PID, NAME, BC, FC) VALUES (8, NULL, 'Фиолетовый', 8650884, 0);

-- Construction kinds, in the order of the kind list of the panel.
INSERT INTO CONSTRTYPES (ID, NAME, K, MS, DS, MP, DP) VALUES (1, 'Окна и балконные двери', 1, 0, 0, 0, 0);
INSERT INTO CONSTRTYPES (ID, NAME, K, MS, DS, MP, DP) VALUES (2, 'Фасадные двери, открывание вовнутрь', 1, 0, 0, 0, 0);
INSERT INTO CONSTRTYPES (ID, NAME, K, MS, DS, MP, DP) VALUES (3, 'Фасадные двери, открывание наружу', 1, 0, 0, 0, 0);
INSERT INTO CONSTRTYPES (ID, NAME, K, MS, DS, MP, DP) VALUES (4, 'Офисные двери, открывание вовнутрь', 1, 0, 0, 0, 0);
INSERT INTO CONSTRTYPES (ID, NAME, K, MS, DS, MP, DP) VALUES (5, 'Офисные двери, открывание наружу', 1, 0, 0, 0, 0);
INSERT INTO CONSTRTYPES (ID, NAME, K, MS, DS, MP, DP) VALUES (6, 'Раздвижная система', 1, 0, 0, 0, 0);
INSERT INTO CONSTRTYPES (ID, NAME, K, MS, DS, MP, DP) VALUES (7, 'Перегородка', 1, 0, 0, 0, 0);

-- Lamination colours (white is always the first choice and is not listed).
INSERT INTO LAMTYPES (ID, NAME, ZVALUE) VALUES (1, 'Дуб золотой 2178001', 0);
INSERT INTO LAMTYPES (ID, NAME, ZVALUE) VALUES (2, 'Махагон 2097013', 0);
INSERT INTO LAMTYPES (ID, NAME, ZVALUE) VALUES (3, 'Орех 2178007', 0);
INSERT INTO LAMTYPES (ID, NAME, ZVALUE) VALUES (4, 'Коричневый', 1);

-- Overlay and seal colours.
INSERT INTO FDECORS (ID, PID, NAME, DSC) VALUES (1, '', 'по умолчанию', '');
INSERT INTO UTYPES (ID, PID, NAME, ZDSC) VALUES (1, '', 'по умолчанию', '');
INSERT INTO UTYPES (ID, PID, NAME, ZDSC) VALUES (2, '', 'черный', 'уплотнитель черный');
INSERT INTO UTYPES (ID, PID, NAME, ZDSC) VALUES (3, '', 'серый', 'уплотнитель серый');

-- Combined waybill: component prefixes of its fourth table and name suffix
-- rules (10: add the system description, 1: add the lamination).
INSERT INTO TOTNAKLD1 (ID, NAME) VALUES (1, 'ПОДОК');
INSERT INTO TOTNAKLD1 (ID, NAME) VALUES (2, 'ОТЛ');
INSERT INTO TOTNAKLD2 (ID, NAME, ZVALUE) VALUES (1, 'ПОДОКОННИК', 1);

-- Orders saved without a number get the next one (the largest stored number plus 1), so that
-- the documents of a demo order never print an empty number. The other settings rows are written
-- with their defaults at the first start.
INSERT INTO USERCONFIG (ID, GROUPNAME, NAME, REM, I1) VALUES (13, 'Общие', 'Автонумерация заказов', '', 1);

-- Profile kinds of the cutting optimiser.
INSERT INTO OPTPROFILES (ID, NAME) VALUES (1, 'рама');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (2, 'порог');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (3, 'импост');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (4, 'створка');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (5, 'штульп');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (6, 'штапик');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (11, 'подоконный');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (12, 'соединитель');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (13, 'труба');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (14, 'усилитель');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (15, 'адаптер');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (16, 'эркер');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (17, 'расширитель');
INSERT INTO OPTPROFILES (ID, NAME) VALUES (20, 'сталь');

-- New rows of the reference tables get keys from 1000 on.
SET GENERATOR GOODCAT_ID TO 1000;
SET GENERATOR GOODS_ID TO 1000;
SET GENERATOR LINKS_ID TO 1000;
SET GENERATOR PARAMS_ID TO 1000;
SET GENERATOR PRMVALUES_ID TO 1000;
SET GENERATOR PROFSYS_ID TO 1000;
SET GENERATOR FURN_ID TO 1000;
SET GENERATOR ARTICULS_ID TO 1000;
SET GENERATOR PRICL_ID TO 1000;
SET GENERATOR RASSH_ID TO 1000;
SET GENERATOR INNERS_ID TO 1000;
SET GENERATOR PANETYPES_ID TO 1000;
SET GENERATOR KOMLCAT_ID TO 1000;
SET GENERATOR KOMPL_ID TO 1000;
SET GENERATOR NPCONFIG_ID TO 1000;
SET GENERATOR FRST_ID TO 1000;
SET GENERATOR SCND_ID TO 1000;
